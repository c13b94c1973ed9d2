/*
 * Tests the parsing of FTP server replies without a network. Text goes into an FtpReplyReader
 * through Feed and comes out as whole replies through Next, which gives nothing while a reply is
 * incomplete and throws NetworkError on malformed or oversized input. The two parsers for the PASV
 * and PWD replies are checked on single strings.
 */
#include "common/ftp_reply.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/tls_stream.hpp"

namespace varto {
namespace {

using testing::ElementsAre;

// Drains the reader after every chunk, so a reply that spans chunks comes out right only if the
// reader keeps the unfinished part between calls.
std::vector<FtpReply> ReadAll(const std::vector<std::string>& chunks) {
  FtpReplyReader reader;
  std::vector<FtpReply> replies;
  for (const std::string& chunk : chunks) {
    reader.Feed(chunk);
    while (auto reply = reader.Next()) replies.push_back(std::move(*reply));
  }
  return replies;
}

// A multi-line reply ends only at a line that starts with its code and a space: "211-not the end"
// has a hyphen and " 211 not either" starts with a space, so both belong to the reply. A bare code
// such as 230 is a whole reply, and a lone LF ends a line too.
TEST(FtpReplyReader, ReadsSingleAndMultiLineRepliesHoweverSplit) {
  const std::string bytes =
      "220 Vítejte\r\n"
      "211-Features:\r\n SIZE\r\n211-not the end\r\n 211 not either\r\n211 End\r\n"
      "230\r\n"
      "150-a\n150 b\n";
  // Whole, byte by byte, and split inside the line ends.
  std::vector<std::string> byteByByte;
  for (const char c : bytes) byteByByte.emplace_back(1, c);
  // The third split cuts between CR and LF and within "Features". Its first three chunks hold 6 or
  // more bytes each and 20 together, counting í as two in UTF-8, so substr(20) continues exactly
  // where they stop.
  for (const auto& chunks :
       {std::vector<std::string>{bytes}, byteByByte,
        std::vector<std::string>{"220 Ví", "tejte\r", "\n211-Fe", bytes.substr(20)}}) {
    const auto replies = ReadAll(chunks);
    ASSERT_EQ(replies.size(), 4U);
    EXPECT_EQ(replies[0].code, 220);
    EXPECT_EQ(replies[0].Text(), "220 Vítejte");
    EXPECT_EQ(replies[1].code, 211);
    EXPECT_THAT(replies[1].lines, ElementsAre("211-Features:", " SIZE", "211-not the end",
                                              " 211 not either", "211 End"));
    EXPECT_EQ(replies[2].code, 230);
    // Text joins the lines of a reply with single spaces.
    EXPECT_EQ(replies[3].Text(), "150-a 150 b");
  }
}

TEST(FtpReplyReader, IncompleteReplyWaitsForMoreBytes) {
  FtpReplyReader reader;
  // "211 En" already looks like the last line, but without its line end the reader must not take
  // it as finished.
  reader.Feed("211-Features:\r\n SIZE\r\n211 En");
  EXPECT_FALSE(reader.Next());
  reader.Feed("d\r\n");
  EXPECT_TRUE(reader.Next());
}

// Feed only takes the bytes in; the error is expected from Next. The 10004-byte line is refused
// both with and without its end, so the reader neither waits for ever nor accepts it late.
TEST(FtpReplyReader, RefusesWhatIsNotAReply) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& c : {Case{"NoCode", "hello\r\n"}, Case{"ShortCode", "22 ok\r\n"},
                        Case{"BadSeparator", "220x ok\r\n"}, Case{"EmptyLine", "\r\n"},
                        Case{"EndlessLine", "220 " + std::string(10000, 'x')},
                        Case{"EndlessLineWithEnd", "220 " + std::string(10000, 'x') + "\r\n"}}) {
    SCOPED_TRACE(c.name);
    FtpReplyReader reader;
    reader.Feed(c.bytes);
    EXPECT_THROW(reader.Next(), NetworkError);
  }
}

TEST(FtpReplyReader, EndlessMultiLineReplyIsRefused) {
  FtpReplyReader reader;
  reader.Feed("211-start\r\n");
  // With the opening line this makes kMaxReplyLines + 1 lines and still no closing one.
  for (std::size_t i = 0; i < FtpReplyReader::kMaxReplyLines; ++i) reader.Feed(" x\r\n");
  EXPECT_THROW(reader.Next(), NetworkError);
}

// The port is the fifth number times 256 plus the sixth: 195 * 256 + 80 = 50000. Port 0, a number
// above 255, a number of four digits even if its value is 1, and any count other than six give
// nullopt. Brackets and leading words are optional.
TEST(ParsePasvPort, TakesTheSixNumbers) {
  struct Case {
    const char* reply;
    std::optional<std::uint16_t> port;
  };
  for (const Case& c : {
           Case{"227 Entering Passive Mode (127,0,0,1,195,80).", 50000},
           Case{"227 Entering Passive Mode 10,1,2,3,0,21", 21},
           Case{"227 =192,168,0,1,255,255", 65535},
           Case{"227 (127,0,0,1,0,0)", std::nullopt},
           Case{"227 (127,0,0,1,256,1)", std::nullopt},
           Case{"227 (127,0,0,1,1000,1)", std::nullopt},
           Case{"227 (127,0,0,1,195)", std::nullopt},
           Case{"227 (127,0,0,1,195,80,7)", std::nullopt},
           Case{"227 (a,b,c,d,e,f)", std::nullopt},
           Case{"227 Entering Passive Mode", std::nullopt},
           Case{"227 (1,2,3,4,5,", std::nullopt},
           Case{"227 (0001,2,3,4,5,6)", std::nullopt},
           Case{"227", std::nullopt},
       }) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(ParsePasvPort(c.reply), c.port);
  }
}

// The quoted text ends at the next quote, so "a"b" gives a. Without a closing quote the first word
// is taken as it stands, its opening quote included, and a bare code gives empty text.
TEST(ParsePwdDirectory, TakesTheQuotedTextOrElseTheFirstWord) {
  struct Case {
    const char* reply;
    const char* directory;
  };
  for (const Case& c :
       {Case{"257 \"/pub/out\" is the current directory", "/pub/out"}, Case{"257 \"/\"", "/"},
        Case{"257 \"\" empty", ""}, Case{"257 /pub is current", "/pub"},
        Case{"257 \"unclosed", "\"unclosed"}, Case{"257", ""}, Case{"257 \"a\"b\"", "a"}}) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(ParsePwdDirectory(c.reply), c.directory);
  }
}

}  // namespace
}  // namespace varto
