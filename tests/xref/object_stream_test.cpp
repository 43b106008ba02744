// Reading an object stream's index: the extents of the members in the
// decoded data, and how much the index is trusted before it is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xref/object_stream.h"

namespace {

using namespace std::string_literals;
using quire::object_stream_member;

struct extent_case {
  const char *what;
  std::string data;  // decoded data
  std::int64_t n, first;
  std::vector<object_stream_member> want;  // empty: nothing left
};

std::vector<object_stream_member> members_of(const std::string &data, std::int64_t n, std::int64_t first,
                                             bool *readable) {
  quire::decoded_object_stream d{reinterpret_cast<const unsigned char *>(data.data()),
                                 static_cast<std::int64_t>(data.size())};
  std::vector<object_stream_member> members = {{99, 99, 99, 99}};  // cleared by the call
  *readable = quire::object_stream_members(d, {n, first}, members);
  return members;
}

}  // namespace

// Extents point into the data; members passed over leave no gap in the list
// (each keeps its place in the index), and each kept member still ends where
// the next pair's offset says.
TEST(ObjectStreamMembers, ExtentsInTheDecodedData) {
  const extent_case cases[] = {
      // "10 0 11 6 12 12 " is 16 bytes; the members are at 16, 22 and 28.
      {"three members", "10 0 11 6 12 12 (aaa) (bbb) (ccc)", 3, 16, {{10, 16, 21, 0}, {11, 22, 27, 1}, {12, 28, 33, 2}}},
      {"the middle one numbered 0", "10 0 0 6 12 12 (aaa) (bbb) (ccc)", 3, 15, {{10, 15, 20, 0}, {12, 27, 32, 2}}},
      {"the first one numbered 0", "0 0 11 6 12 12 (aaa) (bbb) (ccc)", 3, 15, {{11, 21, 26, 1}, {12, 27, 32, 2}}},
      {"trimmed at both ends", "7 0 8 9 \n  (a) \r\n\t\f(b)\0"s, 2, 8, {{7, 11, 14, 0}, {8, 19, 22, 1}}},
      {"an offset past the data", "11 99 10 0 (aaa) (bbb)", 2, 11, {{10, 11, 22, 1}}},
      {"no pair at all", "xx (aaa)", 1, 3, {}},
  };
  for (const extent_case &c : cases) {
    bool readable = false;
    EXPECT_EQ(members_of(c.data, c.n, c.first, &readable), c.want) << c.what;
    EXPECT_TRUE(readable) << c.what;
  }
}

// A stream whose /N or /First cannot describe its data is not read at all.
TEST(ObjectStreamMembers, UnreadableStreams) {
  const struct {
    const char *what;
    std::int64_t n, first;
  } cases[] = {{"/N 0", 0, 5}, {"/First 0", 1, 0}, {"/First at the end", 1, 8}, {"/N above the length", 9, 5}};
  for (const auto &c : cases) {
    bool readable = true;
    EXPECT_TRUE(members_of("10 0 (a)", c.n, c.first, &readable).empty()) << c.what;
    EXPECT_FALSE(readable) << c.what;
  }
}

// /N comes from the file: what is reserved for the index is bounded by what
// /First bytes can hold, four bytes a pair.
TEST(ObjectStreamMembers, PairRoomDoesNotTrustN) {
  EXPECT_EQ(quire::object_stream_pair_room({3, 100}), 3);
  EXPECT_EQ(quire::object_stream_pair_room({std::int64_t{1} << 40, 100}), 26);
  EXPECT_EQ(quire::object_stream_pair_room({-1, 100}), 0);
  EXPECT_EQ(quire::object_stream_pair_room({5, 0}), 0);

  const std::string dict = "<< /Type /ObjStm /N 12 /First 80 /Length 9 >>";
  const quire::object_stream_dims dims =
      quire::read_object_stream_dims(reinterpret_cast<const unsigned char *>(dict.data()),
                                     static_cast<std::int64_t>(dict.size()));
  EXPECT_EQ(dims.n, 12);
  EXPECT_EQ(dims.first, 80);
}
