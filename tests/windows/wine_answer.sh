# shellcheck shell=bash
# Sourced by the scripts that drive Windows programs of ours under Wine.
# wine_answer PROGRAM [ARGS...]: runs it with no input, prints its answer
# without Wine's CRs and returns its exit code.
wine_answer() {
  local answer status
  answer=$(wine "$@" </dev/null 2>/dev/null)
  status=$?
  [ -z "$answer" ] || printf '%s\n' "${answer//$'\r'/}"
  return $status
}
