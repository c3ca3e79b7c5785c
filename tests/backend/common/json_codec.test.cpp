/*
 * Pins down how records turn into JSON text and back when their members are listed in a JsonSchema
 * specialisation. The records and schemas come first, because Encode and Decode find keys, members
 * and flags through them. The tests then compare exact output bytes and check what a record holds
 * after a decode that succeeds, partly fails or is refused outright. Two kinds of failure are kept
 * apart: a wrong-typed member still lets its neighbours load, while text that is no usable object
 * leaves the record untouched.
 */
#include "backend/common/json_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevalo::json {

// A small record covering every kind of field.
struct Inner {
  int64_t n = 0;
  std::string s;
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Sample {
  int64_t Count = 0;
  double Ratio = 0;
  bool On = false;
  std::string Name;
  std::optional<std::vector<double>> Reals;
  std::vector<Inner> List;
  Inner Nested;
  int64_t Skip = 0;
};

template <>
struct JsonSchema<Inner> {
  static constexpr std::string_view kName = "Inner";
  // Only `n` carries kOmitEmpty, so a zero `n` vanishes from the output while an empty `s` is
  // still written as "".
  static constexpr auto kFields =
      std::make_tuple(JsonField<Inner, int64_t>{"n", &Inner::n, kOmitEmpty},
                      JsonField<Inner, std::string>{"s", &Inner::s});
};

template <>
struct JsonSchema<Sample> {
  static constexpr std::string_view kName = "Sample";
  // The order of this tuple is the order of the keys in the output. Keys need not resemble the
  // member names: `page-height` fills Skip.
  static constexpr auto kFields = std::make_tuple(
      JsonField<Sample, int64_t>{"count", &Sample::Count},
      JsonField<Sample, double>{"ratio", &Sample::Ratio},
      JsonField<Sample, bool>{"on", &Sample::On},
      JsonField<Sample, std::string>{"name", &Sample::Name},
      JsonField<Sample, std::optional<std::vector<double>>>{"reals",
                                                            &Sample::Reals},
      JsonField<Sample, std::vector<Inner>>{"list", &Sample::List},
      JsonField<Sample, Inner>{"nested", &Sample::Nested},
      JsonField<Sample, int64_t>{"page-height", &Sample::Skip});
};

struct Sorted {
  int64_t b = 1, a = 2, C = 3;
};
template <>
struct JsonSchema<Sorted> {
  static constexpr std::string_view kName = "Sorted";
  // Replaces the tuple order by the byte order of the keys when encoding.
  static constexpr bool kSortKeys = true;
  static constexpr auto kFields =
      std::make_tuple(JsonField<Sorted, int64_t>{"b", &Sorted::b},
                      JsonField<Sorted, int64_t>{"a", &Sorted::a},
                      JsonField<Sorted, int64_t>{"C", &Sorted::C});
};

// Bytes in Base64 and an integer that may be absent.
struct Blob {
  std::string Bytes;
  std::optional<int64_t> Order;
};
template <>
struct JsonSchema<Blob> {
  static constexpr std::string_view kName = "Blob";
  // kBase64 makes the text in the JSON differ from the member: the two bytes "hi" are written as
  // "aGk=".
  static constexpr auto kFields = std::make_tuple(
      JsonField<Blob, std::string>{"data", &Blob::Bytes, kAlwaysWrite, kBase64},
      JsonField<Blob, std::optional<int64_t>>{"order", &Blob::Order});
};

namespace {

TEST(Codec, Base64BytesAndOptionalIntegers) {
  EXPECT_EQ(Encode(Blob{}).value(), R"({"data":null,"order":null})");
  EXPECT_EQ(Encode(Blob{"hi", 3}).value(), R"({"data":"aGk=","order":3})");
  struct Case {
    std::string text;
    bool ok;
    std::string bytes;
    std::optional<int64_t> order;
  };
  // A null leaves the Base64 member at its earlier value but clears the optional integer. The rows
  // that fail keep both earlier values, and the last one is INT64_MAX plus one, which must not
  // wrap or be rounded.
  const Case cases[] = {
      {R"({"data":"aGk=","order":-2})", true, "hi", -2},
      {R"({"data":null,"order":null})", true, "old", std::nullopt},
      {R"({"data":"aGk"})", false, "old", 7},  // no padding
      {R"({"data":"%%%="})", false, "old", 7},
      {R"({"data":5})", false, "old", 7},
      {R"({"order":"1"})", false, "old", 7},
      {R"({"order":1.5})", false, "old", 7},
      {R"({"order":9223372036854775808})", false, "old", 7},
  };
  for (const Case& c : cases) {
    // Starting from values that are neither empty nor zero tells a member left alone from one that
    // was reset.
    Blob blob{"old", 7};
    Status st = Decode(c.text, blob);
    EXPECT_EQ(st.has_value(), c.ok) << c.text;
    EXPECT_EQ(blob.Bytes, c.bytes) << c.text;
    EXPECT_EQ(blob.Order, c.order) << c.text;
  }
}

TEST(FormatReal, ShortestExactForm) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {32.0, "32"},
      {0.5, "0.5"},
      {1.0, "1"},
      {0, "0"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {123456789.125, "123456789.125"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.in).value(), c.want);
  // JSON has no notation for infinity or NaN, so the result is an error instead of a text.
  EXPECT_FALSE(FormatReal(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(FormatReal(std::nan("")));
}

TEST(QuoteString, EscapesHtmlCharactersAndReplacesBadUtf8) {
  EXPECT_EQ(QuoteString("a<b>&\"c\\"), R"("a\u003cb\u003e\u0026\"c\\")");
  EXPECT_EQ(QuoteString("line\nnext\ttab"), R"("line\nnext\ttab")");
  EXPECT_EQ(QuoteString("你好"), "\"你好\"");
  // The byte 0xff cannot occur in UTF-8; U+FFFD, in UTF-8 the bytes ef bf bd, takes its place.
  EXPECT_EQ(QuoteString("bad\xff"), "\"bad\xef\xbf\xbd\"");
}

TEST(Encode, FieldOrderNullListsAndOmittedEmpties) {
  Sample s;
  s.Count = 7;
  s.Ratio = 32.0;
  s.Name = "<x>";
  // Reals is an unset optional and List an empty vector, and both come out as null.
  EXPECT_EQ(Encode(s).value(),
            R"({"count":7,"ratio":32,"on":false,"name":"\u003cx\u003e",)"
            R"("reals":null,"list":null,"nested":{"s":""},"page-height":0})");
  // An optional that is set but holds no elements gives [], so the output keeps "unset" and
  // "empty" apart for this member.
  s.Reals = std::vector<double>{};
  s.List = {Inner{0, "a"}, Inner{5, ""}};
  s.Nested.n = -1;
  EXPECT_EQ(Encode(s).value(),
            R"({"count":7,"ratio":32,"on":false,"name":"\u003cx\u003e",)"
            R"("reals":[],"list":[{"s":"a"},{"n":5,"s":""}],)"
            R"("nested":{"n":-1,"s":""},"page-height":0})");
}

TEST(Encode, SortedKeysInByteOrder) {
  // Upper case sorts before lower case in byte order, hence C ahead of a and b although the schema
  // lists it last.
  EXPECT_EQ(Encode(Sorted{}).value(), R"({"C":3,"a":2,"b":1})");
}

TEST(Encode, NonFiniteRealFails) {
  Sample s;
  // One bad element inside a list has to fail the whole encoding, not just be dropped or turned
  // into null.
  s.Reals = std::vector<double>{1, std::numeric_limits<double>::infinity()};
  EXPECT_FALSE(Encode(s));
}

TEST(Decode, RoundTrip) {
  Sample s;
  s.Count = -9;
  s.Ratio = 0.25;
  s.On = true;
  s.Name = "a&b";
  s.Reals = std::vector<double>{1, 0.5};
  s.List = {Inner{3, "x"}};
  s.Nested = Inner{4, "y"};
  s.Skip = 12;
  Sample back;
  ASSERT_TRUE(Decode(Encode(s).value(), back));
  // Sample has no equality operator, so the two records are compared through their encoded texts.
  EXPECT_EQ(Encode(back).value(), Encode(s).value());
}

// Each case decodes into a fresh record; `count` and `name` show which
// members were taken.
TEST(Decode, MatchingAndMismatchRules) {
  // In the failing rows the member with the wrong type stays at zero, and the other one is still
  // taken, even when it follows the bad one in the text. An integer member refuses 5.0 and 1e3
  // too: the way the number is written decides, not its value.
  struct Case {
    const char* text;
    bool ok;
    int64_t count;
    std::string name;
  } cases[] = {
      {R"({"count":5,"name":"n"})", true, 5, "n"},
      {R"({"COUNT":5,"Name":"n"})", true, 5, "n"},  // case ignored
      {R"({"count":5,"unknown":[1,{}],"x":null})", true, 5, ""},
      {R"({"count":"5","name":"n"})", false, 0, "n"},  // text for int
      {R"({"count":5.5,"name":"n"})", false, 0, "n"},  // fraction
      {R"({"count":5.0,"name":"n"})", false, 0, "n"},  // still a real
      {R"({"count":1e3,"name":"n"})", false, 0, "n"},
      {R"({"count":9223372036854775807})", true, INT64_MAX, ""},
      {R"({"count":9223372036854775808,"name":"n"})", false, 0, "n"},
      {R"({"count":-9223372036854775809,"name":"n"})", false, 0, "n"},
      {R"({"count":99999999999999999999999,"name":"n"})", false, 0, "n"},
      {R"({"count":null,"name":null})", true, 0, ""},
      {R"({"count":true,"name":5})", false, 0, ""},
      {R"({"nested":"x","count":2})", false, 2, ""},
      {R"({"list":{},"count":2})", false, 2, ""},
  };
  for (const Case& c : cases) {
    Sample s;
    // Starts false so that the check below proves Decode set it. It reports that the text was an
    // object, which holds even when a member did not fit and the status is an error.
    bool is_object = false;
    Status status = Decode(c.text, s, &is_object);
    EXPECT_EQ(status.has_value(), c.ok) << c.text;
    EXPECT_TRUE(is_object) << c.text;
    EXPECT_EQ(s.Count, c.count) << c.text;
    EXPECT_EQ(s.Name, c.name) << c.text;
  }
}

TEST(Decode, MismatchTextNamesFieldAndType) {
  Sample s;
  Status status = Decode(R"({"nested":{"n":1.5},"count":"x"})", s);
  ASSERT_FALSE(status);
  // Both members mismatch here. The error is about the one that comes first in the text, although
  // `count` is first in the schema, and the path joins the nested keys with a dot.
  EXPECT_EQ(status.error().text(),
            "json: cannot unmarshal number 1.5 into field nested.n of type "
            "int64");
}

TEST(Decode, ExactKeyBeatsCaseInsensitiveKey) {
  Sample s;
  ASSERT_TRUE(Decode(R"({"Page-Height":1,"page-height":2})", s));
  EXPECT_EQ(s.Skip, 2);
  // Only the hyphenated key is read; an underscore is another name.
  Sample t;
  ASSERT_TRUE(Decode(R"({"page_height":3})", t));
  EXPECT_EQ(t.Skip, 0);
}

TEST(Decode, ListsAndReals) {
  Sample s;
  ASSERT_TRUE(Decode(R"({"reals":[1,2.5],"list":[{"n":1},{"s":"b"}]})", s));
  EXPECT_EQ(s.Reals, (std::vector<double>{1, 2.5}));
  ASSERT_EQ(s.List.size(), 2u);
  EXPECT_EQ(s.List[1], (Inner{0, "b"}));
  // A wrong-typed element stays zero and the list keeps its length.
  Sample t;
  EXPECT_FALSE(Decode(R"({"reals":[1,"x",3],"list":[5,{"n":2}]})", t));
  // Keeping a zero in the place of "x" leaves 3 at index 2, so later elements do not shift.
  EXPECT_EQ(t.Reals, (std::vector<double>{1, 0, 3}));
  ASSERT_EQ(t.List.size(), 2u);
  EXPECT_EQ(t.List[1].n, 2);
  // null clears a list.
  Sample u;
  u.Reals = std::vector<double>{1};
  u.List = {Inner{}};
  ASSERT_TRUE(Decode(R"({"reals":null,"list":null})", u));
  EXPECT_FALSE(u.Reals.has_value());
  EXPECT_TRUE(u.List.empty());
}

TEST(Decode, TextThatIsNoObjectFailsAndChangesNothing) {
  // The number 1e400 is beyond the range of a double and makes the whole text unusable, unlike a
  // wrong-typed member, which spoils just itself.
  for (const char* text : {"", "null", "5", "[]", "\"x\"", "{\"count\":5",
                           "{\"count\":5}x", "garbage", "{\"count\":1e400}"}) {
    Sample s;
    s.Count = 42;
    // Starts true, the opposite of the expected result, so Decode has to clear it on each of these
    // failures.
    bool is_object = true;
    EXPECT_FALSE(Decode(text, s, &is_object)) << text;
    EXPECT_FALSE(is_object) << text;
    EXPECT_EQ(s.Count, 42) << text;
  }
}

TEST(Decode, DeeplyNestedGarbageDoesNotCrash) {
  std::string deep(200000, '[');
  Sample s;
  EXPECT_FALSE(Decode(deep, s));
  // This text is well-formed and its deep part sits under an unknown key, yet it must be refused:
  // the depth limit applies to skipped values as well.
  std::string nested = "{\"x\":" + std::string(100000, '[') +
                       std::string(100000, ']') + ",\"count\":1}";
  EXPECT_FALSE(Decode(nested, s));
  // Ordinary nesting, and brackets inside texts, are fine.
  std::string fine = "{\"x\":" + std::string(200, '[') + std::string(200, ']') +
                     ",\"name\":\"\\\"" + std::string(300, '{') +
                     "\",\"count\":1}";
  EXPECT_TRUE(Decode(fine, s));
  EXPECT_EQ(s.Count, 1);
  EXPECT_EQ(s.Name, "\"" + std::string(300, '{'));
}

}  // namespace
}  // namespace brevalo::json
