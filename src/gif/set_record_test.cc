#include "gif/set_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct RecordCase {
  const char* name;
  std::string line;
  std::string file;
  std::optional<std::vector<std::string>> comments;
  std::optional<std::string> xmp_packet = std::nullopt;
  bool removes_xmp = false;
};

class SetRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(SetRecordTest, ReadsTheRecord) {
  const RecordCase& c = GetParam();
  SetRecord record;
  EXPECT_EQ(read_set_record(c.line, record), "");
  EXPECT_EQ(record.file, c.file);
  EXPECT_EQ(record.comments, c.comments);
  EXPECT_EQ(record.xmp_packet, c.xmp_packet);
  EXPECT_EQ(record.removes_xmp, c.removes_xmp);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SetRecordTest,
    ::testing::Values(
        RecordCase{"FileOnly", R"({"file":"a.gif"})", "a.gif", std::nullopt},
        RecordCase{"Comments", R"({"file":"d/a.gif","comments":["x","yz"]})",
                   "d/a.gif", std::vector<std::string>{"x", "yz"}},
        RecordCase{"NoComments", R"({"comments":[],"file":"a.gif"})", "a.gif",
                   std::vector<std::string>{}},
        RecordCase{"Escapes", R"({"file":"a\"\\.gif","comments":["\n\u00e9"]})",
                   "a\"\\.gif", std::vector<std::string>{"\n\xc3\xa9"}},
        RecordCase{"Base64",
                   R"({"file":"base64:/w==","comments":["base64:AAE="]})",
                   "\xff", std::vector<std::string>{std::string("\0\1", 2)}},
        RecordCase{"OtherKeysPassedOver",
                   R"({"file":"a.gif","version":"89a","frames":[{"a":1}],)"
                   R"("xmp_properties":null,"width":3})",
                   "a.gif", std::nullopt},
        RecordCase{"XmpNull", R"({"file":"a.gif","xmp":null})", "a.gif",
                   std::nullopt, std::nullopt, true},
        RecordCase{"XmpPacket",
                   R"({"file":"a.gif","xmp":"<?xpacket begin=''?><x/>)"
                   R"(<?xpacket end='w'?>"})",
                   "a.gif", std::nullopt,
                   "<?xpacket begin=''?><x/><?xpacket end='w'?>"},
        RecordCase{"XmpWithoutWrapper",
                   R"({"file":"a.gif","comments":[],"xmp":"base64:PHgvPg=="})",
                   "a.gif", std::vector<std::string>{},
                   "<?xpacket begin=\"\xEF\xBB\xBF\" "
                   "id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x/>\n"
                   "<?xpacket end=\"w\"?>"},
        RecordCase{"Blanks", " {\"file\" : \"a.gif\" } \r", "a.gif",
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string line;
  std::string why;
};

class RefusedRecordTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRecordTest, SaysWhy) {
  const RefusedCase& c = GetParam();
  SetRecord record;
  EXPECT_EQ(read_set_record(c.line, record), c.why);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedRecordTest,
    ::testing::Values(
        RefusedCase{"NotJson", "file=a.gif", "not JSON"},
        RefusedCase{"CutShort", R"({"file":"a.gif")", "not JSON"},
        RefusedCase{"TwoValues", R"({"file":"a.gif"} {})", "not JSON"},
        RefusedCase{"BadUtf8", "{\"file\":\"\xff.gif\"}", "not JSON"},
        RefusedCase{"Empty", "", "not JSON"},
        RefusedCase{"List", R"(["a.gif"])", "not a JSON object"},
        RefusedCase{"String", R"("a.gif")", "not a JSON object"},
        RefusedCase{"NoFile", R"({"comments":[]})", "no \"file\""},
        RefusedCase{"FileNumber", R"({"file":3})", "\"file\" is not a string"},
        RefusedCase{"FileEmpty", R"({"file":""})", "\"file\" is empty"},
        RefusedCase{"FileZeroByte", R"({"file":"a\u0000b"})",
                    "\"file\" holds a zero byte"},
        RefusedCase{"FileBadBase64", R"({"file":"base64:*"})",
                    "\"file\" is not base64 after \"base64:\""},
        RefusedCase{"CommentsText", R"({"file":"a.gif","comments":"x"})",
                    "\"comments\" is not a list of strings"},
        RefusedCase{"CommentsNull", R"({"file":"a.gif","comments":null})",
                    "\"comments\" is not a list of strings"},
        RefusedCase{"NumberInList", R"({"file":"a.gif","comments":["x",2]})",
                    "comment 2 of \"comments\" is not a string"},
        RefusedCase{"BadBase64",
                    R"({"file":"a.gif","comments":["base64:Zg="]})",
                    "comment 1 of \"comments\" is not base64 after "
                    "\"base64:\""},
        RefusedCase{"XmpNumber", R"({"file":"a.gif","xmp":3})",
                    "\"xmp\" is not a string or null"},
        RefusedCase{"XmpList", R"({"file":"a.gif","xmp":["<x/>"]})",
                    "\"xmp\" is not a string or null"},
        RefusedCase{"XmpBadBase64", R"({"file":"a.gif","xmp":"base64:*"})",
                    "\"xmp\" is not base64 after \"base64:\""},
        RefusedCase{"XmpNotWellFormed",
                    R"({"file":"a.gif","xmp":"<x>\n<y></x>"})",
                    "\"xmp\" is not well-formed XML (mismatched tag at its "
                    "line 2)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetRecordTest, EachLineStartsAFreshRecord) {
  SetRecord record;
  ASSERT_EQ(read_set_record(R"({"file":"a.gif","comments":["x"]})", record),
            "");
  ASSERT_EQ(read_set_record(R"({"file":"b.gif"})", record), "");
  EXPECT_EQ(record.file, "b.gif");
  EXPECT_FALSE(record.comments.has_value());
}

}  // namespace
