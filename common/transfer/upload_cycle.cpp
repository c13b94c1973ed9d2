#include "common/transfer/upload_cycle.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>

#include "common/base/path_helpers.hpp"
#include "common/base/text_number.hpp"
#include "common/base/utf8_path.hpp"
#include "common/cipher/cipher.hpp"
#include "common/config/directory_setting.hpp"
#include "common/config/setting_names.hpp"
#include "common/config/transfers_setting.hpp"
#include "common/files/archive_move.hpp"
#include "common/files/file_names.hpp"
#include "common/files/file_replacement.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/local_files.hpp"
#include "common/files/temp_directory.hpp"
#include "common/files/upload_root.hpp"

namespace varto {
namespace {

// The name a file is stored under until it is whole on the server.
constexpr char kPartSuffix[] = ".part";

// The open source's whole text, enciphered into the staged copy piece by
// piece. The steps fail in the order of reading, enciphering and writing.
void EncipherToStagedCopy(std::FILE* source, const std::string& sourcePath,
                          const std::string& copy) {
  std::optional<CipherStream> cipher;
  UniqueFile file;
  bool staged = false;  // the copy is ours to remove, also once closed
  const auto write = [&](std::string_view bytes) {
    if (!staged) {
      file = OpenStagedFile(copy, StagedAccess::Write);
      staged = true;
    }
    WriteBytes(file.get(), bytes, copy);
  };
  try {
    const std::unique_ptr<char[]> buffer(new char[kFilePieceSize]);
    for (;;) {
      const std::size_t got = std::fread(buffer.get(), 1, kFilePieceSize, source);
      if (got < kFilePieceSize && std::ferror(source) != 0) {
        throw std::runtime_error("Cannot read file " + sourcePath + ": " +
                                 std::error_code(errno, std::generic_category()).message());
      }
      const std::string_view piece(buffer.get(), got);
      // The cipher's text ends at a NUL: such a file would go cut short.
      if (piece.find('\0') != std::string_view::npos) {
        throw std::runtime_error("Cannot encipher file " + sourcePath + ": it holds a NUL byte");
      }
      if (!cipher) cipher.emplace(CipherStream::Encrypt());
      if (!piece.empty()) write(cipher->Update(piece));
      if (got < kFilePieceSize) break;
    }
    write(cipher->Finish());
    CloseFile(std::move(file), copy);
  } catch (...) {
    // Half a copy is of no use to anyone.
    file.reset();
    if (staged) DeleteLocalFile(copy);
    throw;
  }
}

// "<what><path>: it is a link" for a link, junction or other reparse point.
void RefuseLink(const std::string& path, const std::string& what) {
  if (IsLink(path)) throw std::runtime_error(what + path + ": it is a link");
}

}  // namespace

void UploadCycle::Log(const std::string& message) const {
  context_.logs.WriteLog(message, kModeUp);
}

void UploadCycle::LogFailure(std::uint64_t files, const std::string& line) {
  Log(line);
  const std::lock_guard lock(mutex_);
  tally_.Failed(files, line);
}

void UploadCycle::LogEnd(const std::string& line) {
  Log(line);
  const std::lock_guard lock(mutex_);
  tally_.Ended(line);
}

void UploadCycle::CheckUpMode() {
  tally_ = CycleTally{};
  try {
    // Empty, they would name the file system's root.
    RequireDirectorySetting(context_.settings, setting::kRoot);
    RequireDirectorySetting(context_.settings, setting::kArchiv);
    const std::string rootSlash = GetSetting(context_.settings, setting::kRoot) + kPathSeparator;
    // A root that is not there has nothing to send.
    const auto subdirectories =
        DirectoryExists(rootSlash) ? UploadRootEntries(rootSlash) : std::vector<std::string>();
    const int count = TransfersSetting(context_.settings, kModeUp).count;
    if (count > 1 && context_.newConnection && !subdirectories.empty()) {
      UploadOverLanes(rootSlash, subdirectories, count);
    } else {
      for (const std::string& sub : subdirectories) {
        if (const auto batch = PrepareBatch(rootSlash, sub)) SendBatch(*batch);
      }
    }
  } catch (const std::exception& error) {
    LogEnd(std::string("Chyba při kontrole v módu UP: ") + error.what());
    throw;
  }
}

bool UploadCycle::IsTooYoung(const FileStamp& stamp) const {
  const auto age = ParseInt32(GetSetting(context_.settings, setting::kMinFileAgeUp));
  if (!age || *age <= 0) return false;
  return std::chrono::system_clock::now() - stamp.modified < std::chrono::seconds(*age);
}

std::unique_ptr<UploadCycle::Batch> UploadCycle::PrepareBatch(const std::string& rootSlash,
                                                              const std::string& sub) {
  std::optional<HeldDirectory> folder;
  std::vector<std::string> files;
  bool waiting = false;  // files too new to go yet
  try {
    // Another account may have planted it: only the root is taken as given.
    // The folder is then held, so that it cannot be swapped while it is worked in.
    RefuseLink(rootSlash + sub, "Cannot read directory ");
    if (SendsFrom(rootSlash + sub)) folder.emplace(HeldDirectory::Open(rootSlash + sub));
    for (const std::string& name : folder ? folder->Names() : std::vector<std::string>()) {
      if (!IsXmlExtension(name) && !IsTxtExtension(name)) continue;
      if (const auto stamp = folder->Stamp(name); stamp && IsTooYoung(*stamp)) {
        waiting = true;
      } else {
        files.push_back(name);
      }
    }
  } catch (const std::exception& error) {
    // One unreadable subdirectory must not hold up the others at every run.
    LogFailure(0, std::string("Chyba při kontrole v módu UP: ") + error.what());
    return nullptr;
  }
  if (files.empty() && waiting) return nullptr;
  if (files.empty() || !folder) {
    if (GetSetting(context_.settings, setting::kLogFileNotFoundUp) == "1") {
      Log("Nenalezen žádný soubor *.xml v adresáři " + rootSlash + sub);
    }
    return nullptr;
  }
  const std::string archivRoot = GetSetting(context_.settings, setting::kArchiv);
  auto batch = std::make_unique<Batch>(sub, std::move(*folder), std::move(files));
  try {
    RefuseLink(archivRoot + kPathSeparator + sub, "Cannot use directory ");
    if (DirectoryExists(archivRoot + kPathSeparator + sub)) {
      batch->archive.emplace(HeldDirectory::OpenOrCreate(archivRoot, sub));
      // A run killed while it copied into the archive left a copy of ours there.
      RemovePartialFiles(*batch->archive);
    }
  } catch (const std::exception& error) {
    // Nothing is sent that could not be archived; the files wait at their source.
    LogFailure(batch->files.size(),
               std::string("Chyba v metodě CryptAndUploadFiles:") + error.what());
    return nullptr;
  }
  return batch;
}

void UploadCycle::SendBatch(Batch& batch) {
  const std::string temp = GetTempDirectory([this](const std::string& note) { Log(note); });
  FtpConnection& connection = context_.connection;
  if (!connection.ConnectFTP(kModeUp, batch.sub)) {
    Log("Nepodařilo se připojit FTP");
    const std::lock_guard lock(mutex_);
    tally_.NotConnected(batch.files.size(), "Nepodařilo se připojit FTP");
    return;
  }
  for (const std::string& name : batch.files) {
    try {
      UploadOne(connection, temp, batch, name);
    } catch (const std::exception& error) {
      Log(std::string("Chyba v metodě CryptAndUploadFiles:") + error.what());
      throw;
    }
  }
  connection.DisconnectFTP();
}

void UploadCycle::UploadOne(FtpConnection& connection, const std::string& temp, Batch& batch,
                            const std::string& name) {
  const HeldDirectory& folder = batch.folder;
  const std::string source = folder.PathOf(name);
  const std::string copy = temp + name;
  UniqueFile file;
  FileStamp staged;
  std::string failure;
  try {
    file = folder.OpenFile(name, [this](const std::string& note) {
      // Said once: the file system stays what it is.
      if (!leaseNoteSaid_.exchange(true)) Log(note);
    });
    staged = StampOfOpenFile(file.get(), source);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Written to a moment ago: its writer may not be done; it waits for a later run.
  if (failure.empty() && IsTooYoung(staged)) return;
  Log("Kryptování souboru " + source);
  try {
    if (!failure.empty()) throw std::runtime_error(failure);
    EncipherToStagedCopy(file.get(), source, copy);
    file.reset();
    // A writer that came after the open: what was staged may be half the file.
    if (folder.Stamp(name) != staged) {
      DeleteLocalFile(copy);
      throw std::runtime_error("File " + source +
                               " changed while it was enciphered; it goes at a later run");
    }
  } catch (const std::exception& error) {
    // An error of this file alone (unreadable, refused, no room to stage
    // it): it stays at its source and the files behind it still go.
    LogFailure(1, std::string("Chyba v metodě CryptAndUploadFiles:") + error.what());
    return;
  }
  Log("Souboru zakryptován");
  const std::optional<std::uint64_t> sent = UploadFile(connection, copy, name);
  if (!sent) {
    // Not on the server: the file stays where it is and goes at the next run.
    DeleteLocalFile(copy);
    return;
  }
  Log("File uploaded: " + source);
  DeleteLocalFile(copy);
  HeldDirectory* archive = nullptr;
  {
    const std::lock_guard lock(batch.archiveMutex);
    if (!batch.archive) {
      batch.archive.emplace(
          HeldDirectory::OpenOrCreate(GetSetting(context_.settings, setting::kArchiv), batch.sub));
    }
    archive = &*batch.archive;
  }
  Log("Přesun souboru " + source + " do archivu");
  try {
    // What came after the staging was not sent: the file goes again.
    if (folder.Stamp(name) != staged) {
      throw std::runtime_error("File " + source +
                               " changed after it was enciphered; it goes at a later run");
    }
    MoveIntoArchive(folder, name, *archive);
    const std::lock_guard lock(mutex_);
    tally_.Moved(*sent);
  } catch (const std::exception& error) {
    // Kept at its source, the file is sent again rather than lost.
    LogFailure(1, std::string("Chyba při přesunu do archivu: ") + error.what());
  }
  Log("Souboru přesunut");
  Log("Mazání tmp souboru " + source);
  Log("Soubor vymazán");
}

std::optional<std::uint64_t> UploadCycle::UploadFile(FtpConnection& connection,
                                                     const std::string& copy,
                                                     const std::string& name) {
  // Stored under another name first, the file appears whole to a reader on
  // the server.
  const bool viaPartName = GetSetting(context_.settings, setting::kUploadTempNameUp) == "1";
  const std::string remote = viaPartName ? name + kPartSuffix : name;
  FtpsClient& ftp = connection.Ftp();
  bool stored = false;  // the server holds a copy that must go if we fail
  try {
    const UniqueFile file = OpenStagedFile(copy, StagedAccess::Read);
    Log("        Uploading file " + name);
    const std::uint64_t sent = ftp.SendFile(remote, [&](std::span<char> buffer) {
      const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
      if (got < buffer.size() && std::ferror(file.get()) != 0) {
        throw std::runtime_error("Cannot read file " + copy + ": " +
                                 std::error_code(errno, std::generic_category()).message());
      }
      return got;
    });
    stored = true;
    VerifyStoredSize(connection, remote, sent);
    if (viaPartName) ftp.Rename(remote, name);
    Log("        File " + name + " uploaded");
    return sent;
  } catch (const std::exception& error) {
    LogFailure(1, std::string("Chyba v metodě UploadFile: ") + error.what());
    if (stored) RemoveServerCopy(connection, remote);
    return std::nullopt;
  }
}

void UploadCycle::VerifyStoredSize(FtpConnection& connection, const std::string& remote,
                                   std::uint64_t sent) {
  FtpsClient& ftp = connection.Ftp();
  if (!ftp.ServerHasSize()) return;
  std::uint64_t stored = 0;
  try {
    stored = ftp.StoredSize(remote);
  } catch (const UnusableSizeError& error) {
    // The client asks no more SIZE on this connection: said once.
    Log(std::string("Upload not verified: ") + error.what());
    return;
  }
  if (stored != sent) {
    throw std::runtime_error("File " + remote +
                             " incomplete on the server: " + std::to_string(stored) + " of " +
                             std::to_string(sent) + " bytes stored");
  }
}

void UploadCycle::RemoveServerCopy(FtpConnection& connection, const std::string& remote) {
  try {
    connection.Ftp().DeleteFile(remote);
  } catch (const std::exception& error) {
    Log(std::string("Chyba v metodě UploadFile: Cannot delete ") + remote +
        " from the server: " + error.what());
  }
}

}  // namespace varto
