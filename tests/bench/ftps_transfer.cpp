// One RETR or STOR through our FTPS client, for the transfer benchmark.
// Usage: ftps_transfer retr|stor HOST PORT USER PASSWORD REMOTE LOCAL
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "common/ftp/ftps_client.hpp"

namespace {

class QuietObserver final : public varto::TlsObserver {
 public:
  void OnCertificate(const varto::Certificate&, const std::vector<varto::Certificate>&) override {}
  void OnTlsError(int code, bool fatal, bool remote) override {
    std::cerr << (remote ? "remote" : "local") << (fatal ? " fatal" : "") << " TLS error " << code
              << '\n';
  }
};

// unique_ptr calls its deleter only for a pointer that is not null, so a failed fopen never
// reaches fclose.
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::cerr << "usage: ftps_transfer retr|stor HOST PORT USER PASSWORD REMOTE LOCAL\n";
    return 2;
  }
  const std::string operation = argv[1];
  try {
    auto connector = varto::MakeTlsConnector();
    QuietObserver observer;
    varto::FtpsClient client(*connector, observer);
    client.Open(argv[2], static_cast<std::uint16_t>(std::stoi(argv[3])));
    client.Login(argv[4], argv[5]);
    client.SendCommandAnyReply("PBSZ 0");
    client.SendCommand("PROT P", {200});
    const std::unique_ptr<std::FILE, FileClose> file(
        std::fopen(argv[7], operation == "retr" ? "wb" : "rb"));
    if (!file) throw std::runtime_error(std::string("cannot open ") + argv[7]);
    if (operation == "retr") {
      client.ReceiveFile(argv[6], [&](std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
          throw std::runtime_error("cannot write the local file");
        }
      });
    } else {
      client.SendFile(argv[6], [&](std::span<char> buffer) {
        return std::fread(buffer.data(), 1, buffer.size(), file.get());
      });
    }
    client.Close();
  } catch (const std::exception& error) {
    std::cerr << "ftps_transfer: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
