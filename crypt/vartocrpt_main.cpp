// vartocrpt: makes cipher keys and key files, and enciphers or deciphers
// files as the programs do.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/secure_wipe.hpp"
#include "common/base/text_lines.hpp"
#include "common/base/utf8_path.hpp"
#include "common/cipher/cipher.hpp"
#include "common/cipher/whole_text.hpp"
#include "common/config/certificate_pins.hpp"
#include "common/config/setting_names.hpp"
#include "crypt/aes_gcm.hpp"
#include "crypt/cipher_key.hpp"
#include "crypt/console.hpp"
#include "crypt/output_file.hpp"

namespace {

using varto::crypt::OutputFile;
using varto::crypt::WriteOutputFile;

// Read and enciphered in pieces of this size: memory stays the same for
// any size of file.
constexpr std::size_t kPieceSize = std::size_t{256} * 1024;

constexpr char kUsage[] =
    "usage:\n"
    "  vartocrpt genkey [FILE]       write a new random cipher key (default: the key\n"
    "                                file the library uses); never overwrites\n"
    "  vartocrpt encrypt [IN [OUT]]  encipher a text file (default: stdin, stdout)\n"
    "  vartocrpt decrypt [IN [OUT]]  decipher a text file (default: stdin, stdout)\n"
    "  vartocrpt keyfile --host HOST --port PORT --user USER [--pin SHA256]... [OUT]\n"
    "                                write an enciphered key file; the password is\n"
    "                                read from the first line of stdin; each --pin\n"
    "                                (64 hex digits, colons allowed) names a server\n"
    "                                certificate the server must show\n";

// A mistake in the command line. main catches it ahead of std::exception, its base, and so answers
// with the usage text and exit status 2 instead of 1.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Argument gives an empty name for a missing argument, so leaving a file out and writing "-" mean
// the same.
bool IsStandardStream(const std::string& name) { return name.empty() || name == "-"; }

// Reads to the end of the input, not to the end of a line: on standard input it returns only once
// the other side closes it.
std::string ReadInput(const std::string& name) {
  if (IsStandardStream(name)) {
    return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  }
  std::ifstream file(varto::Utf8Path(name), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + name);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The bytes may still sit in the stream's buffer on return, so a full disk or a closed pipe can
// show only at a flush. Callers flush after the last piece and test the stream again.
void WriteStandardOutput(std::string_view bytes) {
  std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!std::cout) throw std::runtime_error("cannot write to standard output");
}

void WriteOutput(const std::string& name, const std::string& bytes) {
  if (!IsStandardStream(name)) {
    WriteOutputFile(name, bytes, true);
    return;
  }
  WriteStandardOutput(bytes);
  std::cout.flush();
  if (!std::cout) throw std::runtime_error("cannot write to standard output");
}

std::string Argument(std::span<const std::string> arguments, std::size_t index) {
  return index < arguments.size() ? arguments[index] : std::string();
}

int GenerateKey(std::span<const std::string> arguments) {
  if (arguments.size() > 1) throw UsageError("genkey takes at most one file");
  const std::string path = arguments.empty() ? varto::crypt::KeyFilePath() : arguments[0];
  varto::crypt::Key key{};
  // Set up before the key is filled, so that every way out, a throw from the write included, wipes
  // it.
  const varto::WipeAtExit wipeKey(key);
  varto::crypt::RandomBytes(key);
  std::string text = varto::crypt::FormatKeyText(key);
  const varto::WipeAtExit wipeText(text);
  // With replace false an existing key file is refused: texts enciphered under a lost key could
  // not be deciphered again.
  WriteOutputFile(path, text, false);
  std::cerr << "vartocrpt: new cipher key written to " << path << '\n';
  return 0;
}

// Streams the file through the library, which applies the whole-text rule.
// An output file is put in place only once the text is complete (and, when
// deciphering, authenticated). To standard output the bytes go as they come:
// a failure at the end, exit status 1, says they are not to be used.
int Transform(std::span<const std::string> arguments, bool encrypt) {
  if (arguments.size() > 2) throw UsageError("too many files");
  const std::string inputName = Argument(arguments, 0);
  const std::string outputName = Argument(arguments, 1);
  std::ifstream file;
  if (!IsStandardStream(inputName)) {
    file.open(varto::Utf8Path(inputName), std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + inputName);
  }
  std::istream& input = IsStandardStream(inputName) ? std::cin : file;
  // Made before the output file, so a failure here leaves no temporary behind.
  varto::CipherStream stream =
      encrypt ? varto::CipherStream::Encrypt() : varto::CipherStream::Decrypt();
  std::optional<OutputFile> output;
  if (!IsStandardStream(outputName)) output.emplace(outputName, true);
  auto write = [&](std::string_view bytes) {
    if (output) {
      output->Write(bytes);
    } else {
      WriteStandardOutput(bytes);
    }
  };
  std::vector<char> piece(kPieceSize);
  // The read that meets the end sets the stream's fail state but still delivers what it got, so
  // the piece is passed on before the loop tests again. A file of 600 KiB arrives as 256, 256 and
  // 88 KiB; one of exactly 512 KiB takes a third read of 0 bytes, which hands Update an empty
  // piece.
  while (input) {
    input.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto size = static_cast<std::size_t>(input.gcount());
    write(stream.Update(std::string_view(piece.data(), size)));
  }
  // The loop ends on a read error as well as at the end of the file. Without this test a text cut
  // short by an error would be finished and committed as if it were whole.
  if (input.bad()) throw std::runtime_error("cannot read " + inputName);
  write(stream.Finish());
  if (output) {
    // Reached only after Finish has returned; an exception before this point destroys the
    // OutputFile uncommitted, and the file already at that path stays as it was.
    output->Commit();
  } else {
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write to standard output");
  }
  return 0;
}

// Builds the key file's lines from the options and standard input, then enciphers them as one
// text. Options may come in any order; a repeated --host, --port or --user keeps the last value,
// while each --pin adds one.
int MakeKeyFile(std::span<const std::string> arguments) {
  std::string host;
  std::string port;
  std::string user;
  std::string output;
  std::vector<std::string> pins;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == "--pin") {
      if (i + 1 >= arguments.size()) throw UsageError(option + " needs a value");
      // The increment consumes the value, so the loop goes on with the next option. Pins are
      // checked here, before the password is read.
      const auto pin = varto::PinnedFingerprint(arguments[++i]);
      if (!pin) throw UsageError("--pin needs 64 hexadecimal digits (colons allowed)");
      pins.push_back(*pin);
    } else if (option == "--host" || option == "--port" || option == "--user") {
      if (i + 1 >= arguments.size()) throw UsageError(option + " needs a value");
      // Picks the variable the value goes to. The value is taken as it stands, even when it begins
      // with "--".
      std::string& value = option == "--host" ? host : option == "--port" ? port : user;
      value = arguments[++i];
    } else if (option.starts_with("--") || !output.empty()) {
      throw UsageError("unexpected argument " + option);
    } else {
      output = option;
    }
  }
  if (host.empty() || port.empty() || user.empty()) {
    throw UsageError("keyfile needs --host, --port and --user");
  }
  std::string typed = ReadInput("-");
  const varto::WipeAtExit wipeTyped(typed);
  std::vector<std::string> input = varto::SplitLines(typed);
  const varto::WipeAtExit wipeInput(input);
  // Only input without a single line is refused here; lines after the first are read but not used.
  if (input.empty()) throw std::runtime_error("no password on standard input");
  std::vector<std::string> lines{"Host=" + host, "Port=" + port, "User=" + user,
                                 "Pswd=" + input[0]};
  const varto::WipeAtExit wipeLines(lines);
  for (const std::string& pin : pins) {
    lines.push_back(std::string(varto::setting::kCertSha256) + "=" + pin);
  }
  std::string text = varto::JoinLinesCrLf(lines);
  const varto::WipeAtExit wipeText(text);
  // Unlike genkey, this replaces a file already at the output path.
  WriteOutput(output, varto::WholeText(varto::EncryptStringPas(text)));
  return 0;
}

int Run(const std::vector<std::string>& words) {
  if (words.empty()) throw UsageError("no command");
  const std::string& command = words[0];
  // A view into words, without the command itself; the check above keeps the size from wrapping
  // below zero. With a command alone it is empty, and the commands then use their defaults or
  // report what is needed.
  const std::span<const std::string> arguments(words.data() + 1, words.size() - 1);
  if (command == "genkey") return GenerateKey(arguments);
  if (command == "encrypt") return Transform(arguments, true);
  if (command == "decrypt") return Transform(arguments, false);
  if (command == "keyfile") return MakeKeyFile(arguments);
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  throw UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything is read or printed, so that no byte passes through the standard streams
  // in another mode.
  varto::crypt::UseBinaryStandardStreams();
  try {
    return Run(varto::crypt::Utf8Arguments(argc, argv));
  } catch (const UsageError& error) {
    std::cerr << "vartocrpt: " << error.what() << '\n' << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "vartocrpt: " << error.what() << '\n';
    return 1;
  }
}
