#!/usr/bin/env python3
"""A scripted implicit-TLS FTP server for replies no real server gives.

It listens on 127.0.0.1 on two ports: a plain-TCP control port for the tests
and an implicit-TLS FTPS port for the FTP client under test.

Control protocol (UTF-8 lines ending in LF):
  test -> server   the script, one action per line, then a line "END"
  server -> test   "READY" (or "ERROR <why>" and the connection is closed)
  ...              the next connection to the FTPS port runs the script
  server -> test   the transcript, one entry per line, then a line "END"
The test keeps the control connection open until it has read the transcript;
closing it early aborts the session. Connections to the FTPS port while no
script is loaded are closed at once, and any that are still waiting are
dropped before "READY", so one test cannot leave a client behind for the next.

Script actions (blank lines and lines starting with "#" are skipped):
  send TEXT          reply line: TEXT then CR LF
  send-raw ESC       bytes without a line end
  send-split N TEXT  TEXT then CR LF in two TLS writes, split after byte N;
                     the second once the client has taken the first from its
                     socket (a reply split across reads)
  send-lines N TEXT  TEXT then CR LF, N times, made as they are sent (one
                     reply of many lines, a flood)
  send-trickle MS TEXT
                     TEXT then CR LF one byte per TLS write, MS apart (a
                     server that trickles its reply)
  expect [PREFIX]    read one command line and record it; it must start with
                     PREFIX (case-sensitive, empty matches any line)
  pasv               open a TLS data listener on a free port and send
                     "227 Entering Passive Mode (127,0,0,1,p1,p2)."
  pasv-raw TEXT      open a data listener too, but send TEXT as the reply, with
                     {p1} {p2} {port} replaced by the listener's port
                     (a 227 with another host, garbage or a bad port)
  data ESC           accept the data connection, TLS, send the bytes, then
                     close_notify and close
  data-fill N        the same with N pattern bytes (byte i is i mod 251)
  data-endless N     the same with N bytes "x" and no line end, made as they
                     are sent (a listing line without end)
  data-names N       the same with N lines "name-<i>" CR LF, made as they are
                     sent (a listing of many names)
  data-long-names N LENGTH
                     the same with N lines of LENGTH bytes each ("name-<i>-"
                     and "x" up to LENGTH) then CR LF (a listing of long names)
  data-no-notify ESC the same as data but close without close_notify
  data-receive       accept, TLS, read until the client closes; records
                     "DATA <n> bytes close_notify=yes|no"
  data-drop          accept the data connection and close it at once, before
                     any TLS (a data connection whose handshake fails)
  data-hello         accept the data connection and wait, up to 10 s, until the
                     client's TLS hello has come on it, unanswered; the next
                     data action goes on on it (a server that answers the
                     transfer command only after the hello)
  data-key-share     the same, and records "KEY-SHARE <group>": the number of
                     the first group the hello carries a key share for, or
                     "none" (TLS 1.2)
  send-received-size DELTA
                     reply "213 <n>", n the bytes of the last data-receive plus
                     DELTA (a signed number: a server that stored less)
  sleep MS           pause
  hold               send "HELD" to the test and wait, up to 120 s, until the
                     test sends a line "GO" (a reply held for as long as the
                     test needs it held)
  silent             answer nothing, record command lines until the client
                     closes or 90 s pass
  close              close the control connection without close_notify
  reset              close the control connection with a TCP reset
  endless-line       send "220 " and 4 MiB of "x" without a line end, then
                     behave as silent
ESC is text with the escapes \\r \\n \\t \\\\ and \\xHH. When the script runs out,
the server sends close_notify and closes the control connection.

Transcript entries:
  <command line>                 as received, CR LF removed (" [bare LF]" is
                                 appended when the line ended in LF alone)
  MISMATCH expected <prefix> got <line>
  DATA <n> bytes close_notify=yes|no
  KEY-SHARE <group>|none
  DATA-FAILED <why>              no data connection, or its TLS failed
  CLOSED                         the client closed the control connection
  TIMEOUT <action>               the client did not act within the wait
                                 (or the test did not release a hold)
  TLS-FAILED <reason>            the control TLS handshake failed
  NO-CONNECTION                  no client came to the FTPS port
Every entry but the command lines, DATA and KEY-SHARE ends the script.

Usage: scripted_ftps_server.py --cert PEM --key PEM --ports-file PATH
The ports file gets "CONTROL_PORT FTPS_PORT" once both ports listen.
"""

import argparse
import os
import select
import socket
import ssl
import struct
import sys
import threading
import time

SCRIPT_READ_TIMEOUT = 10.0
CLIENT_ARRIVAL_TIMEOUT = 60.0
SESSION_LIMIT = 180.0
COMMAND_TIMEOUT = 30.0
DATA_TIMEOUT = 20.0
SILENT_LIMIT = 90.0
HOLD_LIMIT = 120.0
HELLO_WAIT = 10.0
ENDLESS_LINE_BYTES = 4 * 1024 * 1024
MAX_COMMAND_LINE = 64 * 1024
MAX_SCRIPT_BYTES = 1024 * 1024

ACTIONS = {
    "send", "send-raw", "send-split", "expect", "pasv", "pasv-raw", "data",
    "data-fill", "data-no-notify", "data-receive", "sleep", "silent", "close",
    "reset", "endless-line", "send-trickle", "data-drop", "data-endless",
    "data-names", "send-received-size", "hold", "send-lines", "data-long-names",
    "data-hello", "data-key-share",
}


def log(text):
    print(time.strftime("%H:%M:%S"), text, file=sys.stderr, flush=True)


class ScriptError(Exception):
    pass


class EndOfScript(Exception):
    """Raised with the transcript entry that ends the script (None: no entry)."""

    def __init__(self, entry):
        super().__init__(entry)
        self.entry = entry


def unescape(text):
    out = bytearray()
    i = 0
    raw = text.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(raw):
            raise ScriptError("escape at end of text")
        e = chr(raw[i + 1])
        if e in "rnt\\":
            out += {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\"}[e]
            i += 2
        elif e == "x" and i + 4 <= len(raw):
            try:
                out.append(int(raw[i + 2:i + 4].decode("ascii"), 16))
            except ValueError as error:
                raise ScriptError("bad \\x escape") from error
            i += 4
        else:
            raise ScriptError("unknown escape \\" + e)
    return bytes(out)


def parse_script(lines):
    """Checks every line before anything runs, so a typo is an ERROR at once."""
    steps = []
    for line in lines:
        if not line.strip() or line.startswith("#"):
            continue
        action, _, arg = line.partition(" ")
        if action not in ACTIONS:
            raise ScriptError("unknown action: " + line)
        if action in ("send-raw", "data", "data-no-notify"):
            unescape(arg)
        elif action in ("data-fill", "sleep", "data-endless", "data-names"):
            if not arg.isdigit():
                raise ScriptError(action + " needs a number: " + line)
        elif action == "send-split":
            count, _, text = arg.partition(" ")
            if not count.isdigit() or int(count) > len(text.encode("utf-8")) + 2:
                raise ScriptError("send-split needs N within the line: " + line)
        elif action == "send-lines":
            count, _, _text = arg.partition(" ")
            if not count.isdigit():
                raise ScriptError("send-lines needs a count: " + line)
        elif action == "data-long-names":
            count, _, length = arg.partition(" ")
            if not count.isdigit() or not length.isdigit() or int(length) < 16:
                raise ScriptError("data-long-names needs a count and a length of 16 or more: "
                                  + line)
        elif action == "send-received-size":
            if not arg.lstrip("+-").isdigit():
                raise ScriptError("send-received-size needs a signed number: " + line)
        elif action == "send-trickle":
            pause, _, _text = arg.partition(" ")
            if not pause.isdigit():
                raise ScriptError("send-trickle needs a pause in ms: " + line)
        steps.append((action, arg))
    return steps


def proc_net_address(field):
    """An address of /proc/net/tcp ("0100007F:0015") as (host, port)."""
    host, port = field.split(":")
    return socket.inet_ntoa(struct.pack("<I", int(host, 16))), int(port, 16)


def client_unread_bytes(client, server):
    """The bytes waiting in the receive queue of the loopback socket at
    `client` connected to `server`; None when there is no such socket."""
    with open("/proc/net/tcp", encoding="ascii") as table:
        for row in table.readlines()[1:]:
            fields = row.split()
            if (proc_net_address(fields[1]) == client and
                    proc_net_address(fields[2]) == server):
                return int(fields[4].split(":")[1], 16)
    return None


def first_key_share(hello):
    """The group number of the first key share in a TLS record holding a
    ClientHello; None when it has none."""
    at = 5 + 4 + 2 + 32  # record and handshake headers, version, random
    at += 1 + hello[at]  # session id
    at += 2 + int.from_bytes(hello[at:at + 2], "big")  # cipher suites
    at += 1 + hello[at]  # compression methods
    end = at + 2 + int.from_bytes(hello[at:at + 2], "big")
    at += 2
    while at + 4 <= end:
        kind = int.from_bytes(hello[at:at + 2], "big")
        length = int.from_bytes(hello[at + 2:at + 4], "big")
        if kind == 51 and length >= 4:  # key_share: its list's length, then the first
            return int.from_bytes(hello[at + 6:at + 8], "big")
        at += 4 + length
    return None


def pattern_bytes(count):
    block = bytes(range(251))
    return (block * (count // 251 + 1))[:count]


class Session:
    """One script run against one FTPS client; run() happens in a worker thread."""

    def __init__(self, steps, context, client, tell_test):
        self.steps = steps
        self.tell_test = tell_test
        self.released = threading.Event()
        self.context = context
        self.client = client
        self.tls = None
        self.data_listener = None
        self.data_conn = None
        self.hello_conn = None
        self.buffer = b""
        self.received = 0
        self.transcript = []
        self.aborted = False
        self.lock = threading.Lock()

    def abort(self):
        """Wakes the worker from any blocking call; the test went away."""
        self.released.set()
        with self.lock:
            self.aborted = True
            for sock in (self.client, self.data_listener, self.data_conn):
                if sock is not None:
                    try:
                        socket.socket.shutdown(sock, socket.SHUT_RDWR)
                    except OSError:
                        pass

    def run(self):
        try:
            self.client.settimeout(COMMAND_TIMEOUT)
            try:
                self.tls = self.context.wrap_socket(
                    self.client, server_side=True, suppress_ragged_eofs=False)
            except (ssl.SSLEOFError, ConnectionError, socket.timeout):
                raise EndOfScript("CLOSED")
            except ssl.SSLError as error:
                raise EndOfScript("TLS-FAILED " + (error.reason or type(error).__name__))
            with self.lock:
                self.client = self.tls
            for action, arg in self.steps:
                getattr(self, "do_" + action.replace("-", "_"))(arg)
            with self.lock:
                tls, self.tls, self.client = self.tls, None, None
            self.close_with_notify(tls)
        except EndOfScript as end:
            if end.entry is not None:
                self.transcript.append(end.entry)
        except OSError as error:
            log("session: " + repr(error))
            self.transcript.append("CLOSED")
        finally:
            for sock in (self.data_conn, self.data_listener, self.tls, self.client):
                if sock is not None:
                    sock.close()

    # Control connection -------------------------------------------------

    def write(self, data):
        try:
            self.tls.sendall(data)
        except (OSError, ssl.SSLError):
            raise EndOfScript("CLOSED")

    def read_command(self, timeout, what):
        """One command line, or None when the client closed the connection."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            if len(self.buffer) > MAX_COMMAND_LINE:
                raise EndOfScript("MISMATCH expected a line got %d bytes without LF"
                                  % len(self.buffer))
            left = deadline - time.monotonic()
            if left <= 0:
                raise EndOfScript("TIMEOUT " + what)
            self.tls.settimeout(left)
            try:
                chunk = self.tls.recv(65536)
            except socket.timeout:
                raise EndOfScript("TIMEOUT " + what)
            except (OSError, ssl.SSLError):
                chunk = b""
            if not chunk:
                return None
            self.buffer += chunk
        raw, _, self.buffer = self.buffer.partition(b"\n")
        line = raw.decode("utf-8", errors="backslashreplace")
        if line.endswith("\r"):
            return line[:-1]
        return line + " [bare LF]"

    def do_send(self, arg):
        self.write(arg.encode("utf-8") + b"\r\n")

    def do_send_raw(self, arg):
        self.write(unescape(arg))

    def do_send_split(self, arg):
        count, _, text = arg.partition(" ")
        data = text.encode("utf-8") + b"\r\n"
        self.write(data[:int(count)])
        self.await_client_read()
        self.write(data[int(count):])

    def await_client_read(self):
        """Waits until the client's socket holds no unread byte, as the
        kernel's table of loopback sockets shows it: then the client is in
        or past the read that takes the first part, and cannot join the
        second to it."""
        ours = self.tls.getsockname()[:2]
        theirs = self.tls.getpeername()[:2]
        deadline = time.monotonic() + COMMAND_TIMEOUT
        while time.monotonic() < deadline:
            unread = client_unread_bytes(theirs, ours)
            if unread is None:
                raise ScriptError("send-split: the client's socket is not in /proc/net/tcp")
            if unread == 0:
                return
            time.sleep(0.01)
        raise EndOfScript("TIMEOUT send-split")

    def do_send_lines(self, arg):
        count, _, text = arg.partition(" ")
        line, step = text.encode("utf-8") + b"\r\n", 64
        for first in range(0, int(count), step):
            self.write(line * min(step, int(count) - first))

    def do_send_trickle(self, arg):
        pause, _, text = arg.partition(" ")
        for byte in text.encode("utf-8") + b"\r\n":
            self.write(bytes([byte]))
            time.sleep(int(pause) / 1000.0)

    def do_expect(self, prefix):
        line = self.read_command(COMMAND_TIMEOUT, "expect " + prefix)
        if line is None:
            raise EndOfScript("CLOSED")
        self.transcript.append(line)
        if not line.startswith(prefix):
            raise EndOfScript("MISMATCH expected %s got %s" % (prefix, line))

    def do_sleep(self, arg):
        time.sleep(int(arg) / 1000.0)

    def do_hold(self, _arg):
        self.tell_test(b"HELD\n")
        if not self.released.wait(HOLD_LIMIT):
            raise EndOfScript("TIMEOUT hold")

    def do_silent(self, _arg):
        deadline = time.monotonic() + SILENT_LIMIT
        while True:
            try:
                line = self.read_command(deadline - time.monotonic(), "silent")
            except EndOfScript as end:
                # The full wait passing is what silent is for, not a failure.
                if end.entry.startswith("TIMEOUT"):
                    raise EndOfScript("TIMEOUT silent")
                raise
            if line is None:
                raise EndOfScript("CLOSED")
            self.transcript.append(line)

    def do_close(self, _arg):
        self.tls.close()
        raise EndOfScript(None)

    def do_reset(self, _arg):
        self.tls.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.tls.close()
        raise EndOfScript(None)

    def do_endless_line(self, _arg):
        self.write(b"220 ")
        chunk = b"x" * 65536
        self.tls.settimeout(SILENT_LIMIT)
        try:
            for _ in range(ENDLESS_LINE_BYTES // len(chunk)):
                self.tls.sendall(chunk)
        except socket.timeout:
            raise EndOfScript("TIMEOUT endless-line")
        except (OSError, ssl.SSLError):
            raise EndOfScript("CLOSED")
        self.do_silent("")

    # Data connections ---------------------------------------------------

    def open_listener(self):
        if self.data_listener is not None:
            self.data_listener.close()
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        with self.lock:
            self.data_listener = listener
        return listener.getsockname()[1]

    def do_pasv(self, _arg):
        port = self.open_listener()
        self.do_send("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port >> 8, port & 0xFF))

    def do_pasv_raw(self, arg):
        port = self.open_listener()
        text = (arg.replace("{p1}", str(port >> 8)).replace("{p2}", str(port & 0xFF))
                .replace("{port}", str(port)))
        self.do_send(text)

    def accept_plain(self):
        if self.hello_conn is not None:
            conn, self.hello_conn = self.hello_conn, None
            return conn
        if self.data_listener is None:
            raise EndOfScript("DATA-FAILED no pasv before data")
        self.data_listener.settimeout(DATA_TIMEOUT)
        try:
            conn, _ = self.data_listener.accept()
        except socket.timeout:
            raise EndOfScript("DATA-FAILED no connection")
        finally:
            with self.lock:
                self.data_listener.close()
                self.data_listener = None
        return conn

    def accept_data(self):
        conn = self.accept_plain()
        conn.settimeout(DATA_TIMEOUT)
        with self.lock:
            self.data_conn = conn
        try:
            tls = self.context.wrap_socket(conn, server_side=True, suppress_ragged_eofs=False)
        except (OSError, ssl.SSLError) as error:
            reason = getattr(error, "reason", None) or type(error).__name__
            raise EndOfScript("DATA-FAILED TLS " + reason)
        with self.lock:
            self.data_conn = tls
        return tls

    def finish_data(self, tls, notify):
        with self.lock:
            self.data_conn = None
        if notify:
            self.close_with_notify(tls)
        else:
            tls.close()

    def send_data(self, payload, notify):
        self.send_data_pieces([payload], notify)

    def send_data_pieces(self, pieces, notify):
        tls = self.accept_data()
        try:
            for piece in pieces:
                tls.sendall(piece)
        except (OSError, ssl.SSLError):
            tls.close()
            raise EndOfScript("DATA-FAILED client closed while receiving")
        self.finish_data(tls, notify)

    def do_data(self, arg):
        self.send_data(unescape(arg), True)

    def do_data_fill(self, arg):
        self.send_data(pattern_bytes(int(arg)), True)

    def do_data_endless(self, arg):
        # Made as it goes: 100 MiB need not sit in the server's memory.
        count, piece = int(arg), b"x" * 65536
        self.send_data_pieces((piece[:min(len(piece), count - at)]
                               for at in range(0, count, len(piece))), True)

    def do_data_names(self, arg):
        count, step = int(arg), 1000
        self.send_data_pieces((b"".join(b"name-%d\r\n" % i
                                        for i in range(first, min(first + step, count)))
                               for first in range(0, count, step)), True)

    def do_data_long_names(self, arg):
        count, length = (int(part) for part in arg.split(" "))
        step = 1000

        def name(i):
            return (b"name-%d-" % i).ljust(length, b"x") + b"\r\n"

        self.send_data_pieces((b"".join(name(i) for i in range(first, min(first + step, count)))
                               for first in range(0, count, step)), True)

    def do_data_no_notify(self, arg):
        self.send_data(unescape(arg), False)

    def do_data_hello(self, _arg):
        conn = self.accept_plain()
        with self.lock:
            self.data_conn = conn
        if not select.select([conn], [], [], HELLO_WAIT)[0]:
            raise EndOfScript("DATA-FAILED no TLS hello")
        self.hello_conn = conn
        return conn

    def do_data_key_share(self, arg):
        conn = self.do_data_hello(arg)
        # Peeked, so the TLS handshake that follows reads it all the same.
        deadline = time.monotonic() + HELLO_WAIT
        hello = conn.recv(65536, socket.MSG_PEEK)
        while len(hello) < 5 or len(hello) < 5 + int.from_bytes(hello[3:5], "big"):
            if not hello or time.monotonic() > deadline:
                raise EndOfScript("DATA-FAILED no whole TLS hello")
            time.sleep(0.01)
            hello = conn.recv(65536, socket.MSG_PEEK)
        try:
            group = first_key_share(hello)
        except IndexError:
            raise EndOfScript("DATA-FAILED not a TLS hello")
        self.transcript.append("KEY-SHARE %s" % ("none" if group is None else group))

    def do_data_drop(self, _arg):
        self.accept_plain().close()

    def do_data_receive(self, _arg):
        tls = self.accept_data()
        count = 0
        notify = "no"
        while True:
            try:
                chunk = tls.recv(65536)
            except socket.timeout:
                tls.close()
                raise EndOfScript("DATA-FAILED TIMEOUT after %d bytes" % count)
            except (ssl.SSLEOFError, ConnectionError, ssl.SSLError):
                break
            if not chunk:
                notify = "yes"
                break
            count += len(chunk)
        self.transcript.append("DATA %d bytes close_notify=%s" % (count, notify))
        self.received = count
        self.finish_data(tls, notify == "yes")

    def do_send_received_size(self, arg):
        self.do_send("213 %d" % (self.received + int(arg)))

    @staticmethod
    def close_with_notify(tls):
        """Sends close_notify now; the client's own one is awaited in the background
        so that closing early cannot reset the connection under unread data."""
        try:
            tls.settimeout(0.0)
            tls.unwrap().close()
            return
        except ssl.SSLWantReadError:
            pass
        except ssl.SSLWantWriteError:
            tls.settimeout(5.0)
        except (OSError, ValueError):
            tls.close()
            return
        threading.Thread(target=await_close_notify, args=(tls,), daemon=True).start()


def await_close_notify(tls):
    try:
        if tls.gettimeout() == 0.0:
            tls.settimeout(10.0)
        tls.unwrap().close()
    except (OSError, ValueError):
        tls.close()


# Control side -------------------------------------------------------------


def read_script(conn):
    conn.settimeout(SCRIPT_READ_TIMEOUT)
    data = b""
    while True:
        lines = data.split(b"\n")
        for index, line in enumerate(lines[:-1]):
            if line.rstrip(b"\r") == b"END":
                return [l.rstrip(b"\r").decode("utf-8") for l in lines[:index]]
        if len(data) > MAX_SCRIPT_BYTES:
            raise ScriptError("script too long")
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk


def drop_waiting(listener):
    """Closes FTPS connections made while no script was loaded."""
    while select.select([listener], [], [], 0)[0]:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        log("dropped a waiting FTPS connection")
        conn.close()


def test_went_away(conn, said=None):
    """True when the test closed its connection; what it sent goes to `said`."""
    if not select.select([conn], [], [], 0)[0]:
        return False
    try:
        data = conn.recv(4096)
    except OSError:
        return True
    if said is not None:
        said.extend(data)
    return data == b""


def serve_control(conn, ftps_listener, context):
    try:
        lines = read_script(conn)
    except (OSError, UnicodeDecodeError, ScriptError) as error:
        log("reading a script failed: %r" % error)
        conn.sendall(("ERROR %s\n" % error).encode("utf-8", errors="replace"))
        return
    if lines is None:
        return
    try:
        steps = parse_script(lines)
    except ScriptError as error:
        conn.sendall(("ERROR %s\n" % error).encode("utf-8"))
        return
    log("script: " + " | ".join(lines))
    drop_waiting(ftps_listener)
    conn.sendall(b"READY\n")

    deadline = time.monotonic() + CLIENT_ARRIVAL_TIMEOUT
    client = None
    while client is None:
        left = deadline - time.monotonic()
        if left <= 0:
            conn.sendall(b"NO-CONNECTION\nEND\n")
            return
        ready = select.select([ftps_listener, conn], [], [], min(left, 1.0))[0]
        if conn in ready and test_went_away(conn):
            log("test went away before its client came")
            return
        if ftps_listener in ready:
            client, _ = ftps_listener.accept()

    session = Session(steps, context, client, conn.sendall)
    worker = threading.Thread(target=session.run, daemon=True)
    worker.start()
    session_end = time.monotonic() + SESSION_LIMIT
    said = bytearray()
    while worker.is_alive():
        worker.join(0.2)
        went_away = test_went_away(conn, said)
        if b"GO\n" in said:
            session.released.set()
        if went_away or time.monotonic() > session_end:
            log("aborting the session")
            session.abort()
            worker.join(10.0)
            return
    log("transcript: " + " | ".join(session.transcript))
    conn.sendall("".join(entry + "\n" for entry in session.transcript + ["END"]).encode("utf-8"))


def listen_on_loopback():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    return sock


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--ports-file", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    # Like vsftpd, P-256 only: a client whose hello carries another key share
    # is asked again.
    context.set_ecdh_curve("prime256v1")
    context.load_cert_chain(args.cert, args.key)

    control = listen_on_loopback()
    ftps = listen_on_loopback()
    temporary = args.ports_file + ".tmp"
    with open(temporary, "w", encoding="ascii") as ports:
        ports.write("%d %d\n" % (control.getsockname()[1], ftps.getsockname()[1]))
    os.replace(temporary, args.ports_file)
    log("listening: control %d, ftps %d" % (control.getsockname()[1], ftps.getsockname()[1]))

    while True:
        ready = select.select([control, ftps], [], [])[0]
        if ftps in ready:
            drop_waiting(ftps)
        if control in ready:
            conn, _ = control.accept()
            try:
                serve_control(conn, ftps, context)
            except OSError as error:
                log("control session: %r" % error)
            finally:
                conn.close()


if __name__ == "__main__":
    main()
