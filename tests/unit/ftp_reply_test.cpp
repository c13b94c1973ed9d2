/*
 * Tests how server bytes become replies and how values are taken out of them. FtpReplyReader
 * collects whatever Feed is given and Next hands out one complete reply at a time, or nothing
 * while the reply is unfinished, so the tests feed first and then drain. Malformed or oversized
 * input makes Next throw. The last tests cover the quoting of replies in messages and the parsing
 * of the port and the directory.
 */
#include "common/ftp/ftp_reply.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/tls/tls_stream.hpp"

namespace varto {
namespace {

using testing::ElementsAre;

// Drains the reader after each chunk, because one chunk may complete several replies or none.
std::vector<FtpReply> ReadAll(const std::vector<std::string>& chunks) {
  FtpReplyReader reader;
  std::vector<FtpReply> replies;
  for (const std::string& chunk : chunks) {
    reader.Feed(chunk);
    while (auto reply = reader.Next()) replies.push_back(std::move(*reply));
  }
  return replies;
}

TEST(FtpReplyReader, ReadsSingleAndMultiLineRepliesHoweverSplit) {
  // The 211 reply ends only at a line that starts with "211 "; the same code with a dash or behind
  // a blank is still part of it. A bare code is a whole reply, and a lone LF ends a line as well.
  const std::string bytes =
      "220 Vítejte\r\n"
      "211-Features:\r\n SIZE\r\n211-not the end\r\n 211 not either\r\n211 End\r\n"
      "230\r\n"
      "150-a\n150 b\n";
  // Whole, byte by byte, and split inside the line ends.
  std::vector<std::string> byteByByte;
  for (const char c : bytes) byteByByte.emplace_back(1, c);
  // In the third split the first three chunks hold exactly 20 bytes, as "í" takes two, so
  // substr(20) continues right after "211-Fe".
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
    EXPECT_EQ(replies[3].Text(), "150-a 150 b");
  }
}

TEST(FtpReplyReader, IncompleteReplyWaitsForMoreBytes) {
  FtpReplyReader reader;
  reader.Feed("211-Features:\r\n SIZE\r\n211 En");
  // The last line already has its code and blank, but without a line end it doesn't count yet.
  EXPECT_FALSE(reader.Next());
  reader.Feed("d\r\n");
  EXPECT_TRUE(reader.Next());
}

TEST(FtpReplyReader, RefusesWhatIsNotAReply) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The endless line is refused even with no line end in sight; otherwise the reader would go on
  // collecting it.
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

// The bound is on the bytes of one reply, line ends included, however its
// lines are cut; the reply after it starts afresh.
TEST(FtpReplyReader, AReplyOfMoreThan64KiBIsRefused) {
  struct Case {
    const char* name;
    std::size_t lineLength;  // of each middle line, without CR LF
    std::size_t bytes;       // of the whole reply
    bool refused;
  };
  const std::string first = "211-start\r\n";
  const std::string last = "211 End\r\n";
  // The first and last lines take 11 + 9 bytes, which leaves 65516 at the limit: 16379 lines of 4
  // bytes, or 7 lines of 8192 and a rest of 8172.
  for (const Case& c : {Case{"ShortLinesAtTheLimit", 2, FtpReplyReader::kMaxReplyBytes, false},
                        Case{"ShortLinesPastIt", 2, FtpReplyReader::kMaxReplyBytes + 4, true},
                        Case{"LongLinesAtTheLimit", 8190, FtpReplyReader::kMaxReplyBytes, false},
                        Case{"LongLinesPastIt", 8190, FtpReplyReader::kMaxReplyBytes + 8192, true},
                        Case{"EmptyLinesPastIt", 0, FtpReplyReader::kMaxReplyBytes + 2, true}}) {
    SCOPED_TRACE(c.name);
    std::string middle;
    const std::size_t wanted = c.bytes - first.size() - last.size();
    while (middle.size() + c.lineLength + 2 <= wanted)
      middle += std::string(c.lineLength, 'x') + "\r\n";
    // The rest as one shorter line, so the reply has exactly its bytes.
    if (middle.size() < wanted) middle += std::string(wanted - middle.size() - 2, 'y') + "\r\n";
    ASSERT_EQ(first.size() + middle.size() + last.size(), c.bytes);
    FtpReplyReader reader;
    // The next reply is fed in the same chunk, so its bytes must not be counted towards the first
    // one.
    reader.Feed(first + middle + last + "220 next\r\n");
    if (c.refused) {
      try {
        reader.Next();
        ADD_FAILURE() << "not refused";
      } catch (const BadReplyError& error) {
        EXPECT_STREQ(error.what(), "Reply longer than 65536 bytes");
      }
    } else {
      const auto reply = reader.Next();
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->code, 211);
      // A count that was not reset would refuse this reply after one exactly at the limit.
      EXPECT_EQ(reader.Next()->code, 220);
    }
  }
}

// What a reply quotes into an error message: 300 bytes at most, control
// bytes escaped, a letter not cut.
TEST(FtpReplyText, QuotesTheServersTextBoundedAndDefused) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string text;
  };
  const std::string letters(148, 'a');
  // The dots come on top of the 300 bytes here. With 294 x after the code, "č" fills bytes 299 and
  // 300 and stays; with 295 it would end at 301 and is dropped whole. A tab is left as it is.
  for (const Case& c : {
           Case{"Short", {"550 no such file"}, "550 no such file"},
           Case{"Controls", {"550 a\x1b[2Jb\x7f\tc"}, "550 a\\x1B[2Jb\\x7F\tc"},
           Case{"Joined", {"211-a", " b", "211 c"}, "211-a  b 211 c"},
           Case{"CutAfter300",
                {"550 " + std::string(400, 'x')},
                "550 " + std::string(296, 'x') + "..."},
           Case{"WholeLetterKept",
                {"550 " + std::string(294, 'x') + "ččč"},
                "550 " + std::string(294, 'x') + "č..."},
           Case{"LetterNotCut",
                {"550 " + std::string(295, 'x') + "ččč"},
                "550 " + std::string(295, 'x') + "..."},
           Case{"ManyLines", std::vector<std::string>(5000, letters),
                letters + ' ' + letters + " aa..."},
       }) {
    SCOPED_TRACE(c.name);
    FtpReply reply;
    reply.code = 550;
    reply.lines = c.lines;
    EXPECT_EQ(reply.Text(), c.text);
  }
}

TEST(ParsePasvPort, TakesTheSixNumbers) {
  struct Case {
    const char* reply;
    std::optional<std::uint16_t> port;
  };
  // The port is the fifth number times 256 plus the sixth: 195 * 256 + 80 = 50000. Port 0, a
  // number over 255 or of four digits, and too few or too many numbers give nullopt.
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

TEST(ParsePwdDirectory, TakesTheQuotedTextOrElseTheFirstWord) {
  struct Case {
    const char* reply;
    const char* directory;
  };
  // The quoted text ends at the next quote, so "a"b" gives a. Without a closing quote the first
  // word is taken with its opening quote, and a bare code gives an empty text.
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
