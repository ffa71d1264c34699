/*
 * Pins down the binary message format from three sides: values must survive encoding and decoding,
 * chosen values must give exact bytes, and malformed bytes must be refused with a CodecError. Many
 * checks are tables of named cases run in a loop, with the case name added to the failure text.
 * The method codec tests build on the same value encoding, since a call or envelope is a sequence
 * of such values, with a leading kind byte for envelopes. Sample and Nested supply inputs shared
 * between tests.
 */
#include "toolkit/channels/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace toolkit {
namespace {

using Bytes = std::vector<uint8_t>;

const StandardMessageCodec& Codec() { return StandardMessageCodec::GetInstance(); }
const StandardMethodCodec& MethodCodec() { return StandardMethodCodec::GetInstance(); }

// Gives the raw characters without tag or length, so an expected message has to spell those two
// out in front of it.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Wraps an int32 in the given number of single-item lists, so Nested(2) is [[7]]. The innermost
// integer adds no depth, which puts Nested(kMaxCodecNestingDepth) exactly on the limit.
EncodableValue Nested(int depth) {
  EncodableValue value = EncodableValue(int32_t{7});
  for (int i = 0; i < depth; ++i) value = EncodableValue(EncodableList{value});
  return value;
}

// Mixes string and integer keys, a null inside a list, raw bytes and doubles at different depths,
// so one message covers padding and nested containers together.
EncodableValue Sample() {
  return EncodableMap{
      {"config", "{\"outbounds\":[]}"},
      {"pid", int64_t{4242}},
      {"mtu", int32_t{1500}},
      {"ratio", 0.25},
      {"flags", EncodableList{true, false, EncodableValue()}},
      {"icon", Bytes{0x89, 'P', 'N', 'G', 0}},
      {int32_t{3}, EncodableMap{{"inner", EncodableList{EncodableMap{{"deep", -1.0}}}}}},
  };
}

struct RoundTripCase {
  const char* name;
  EncodableValue value;
};

TEST(StandardMessageCodec, RoundTripsEveryKind) {
  const std::vector<RoundTripCase> cases = {
      {"null", EncodableValue()},
      {"true", true},
      {"false", false},
      {"int32 zero", int32_t{0}},
      {"int32 min", std::numeric_limits<int32_t>::min()},
      {"int32 max", std::numeric_limits<int32_t>::max()},
      {"int64 small stays int64", int64_t{1}},
      {"int64 min", std::numeric_limits<int64_t>::min()},
      {"int64 max", std::numeric_limits<int64_t>::max()},
      {"int64 just past int32", int64_t{2147483648LL}},
      {"double", 3.141592653589793},
      {"negative zero", -0.0},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"empty string", ""},
      {"ascii", "hello"},
      {"cyrillic", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
      {"emoji", "\xf0\x9f\x98\x80"},
      {"embedded nul", std::string("a\0b", 3)},
      {"string of 254 bytes", std::string(254, 'x')},
      {"string of 70000 bytes", std::string(70000, 'y')},
      {"empty bytes", Bytes{}},
      {"bytes", Bytes{0, 1, 254, 255}},
      {"empty list", EncodableList{}},
      {"empty map", EncodableMap{}},
      {"list of mixed kinds", EncodableList{int32_t{1}, int64_t{1}, 1.0, "1", Bytes{1}}},
      {"nested maps and lists", Sample()},
      {"deepest allowed nesting", Nested(kMaxCodecNestingDepth)},
  };
  for (const auto& c : cases) {
    const Bytes bytes = Codec().EncodeMessage(c.value);
    const EncodableValue decoded = Codec().DecodeMessage(bytes);
    EXPECT_EQ(decoded, c.value) << c.name;
    // Checks the stored kind on its own: an int64 holding 1 must not come back as an int32 holding
    // 1.
    EXPECT_EQ(decoded.index(), c.value.index()) << c.name;
  }
}

TEST(StandardMessageCodec, KeepsInt32AndInt64Apart) {
  const auto as32 = Codec().DecodeMessage(Codec().EncodeMessage(int32_t{5}));
  const auto as64 = Codec().DecodeMessage(Codec().EncodeMessage(int64_t{5}));
  EXPECT_TRUE(std::holds_alternative<int32_t>(as32));
  EXPECT_TRUE(std::holds_alternative<int64_t>(as64));
  // Equal numbers of different kinds compare unequal, so a sender's choice of width is visible to
  // the receiver.
  EXPECT_NE(as32, as64);
}

// NaN differs from itself, so it cannot go in the round-trip table, where the check is equality.
TEST(StandardMessageCodec, RoundTripsNaN) {
  const auto decoded =
      Codec().DecodeMessage(Codec().EncodeMessage(std::numeric_limits<double>::quiet_NaN()));
  ASSERT_TRUE(std::holds_alternative<double>(decoded));
  EXPECT_TRUE(std::isnan(std::get<double>(decoded)));
}

struct GoldenCase {
  const char* name;
  EncodableValue value;
  Bytes bytes;
};

// Numbers are little-endian, and a double's eight bytes start at a multiple of 8 counted from the
// start of the message. A lone double has its tag at offset 0 and seven padding bytes; inside a
// one-item list the tag is at offset 2, so five are enough. Lengths below 254 take one byte, 0xfe
// announces a 16-bit length and 0xff a 32-bit one: 254 becomes fe fe 00.
TEST(StandardMessageCodec, WritesTheAgreedBytes) {
  const std::vector<GoldenCase> cases = {
      {"null", EncodableValue(), {0x00}},
      {"true", true, {0x01}},
      {"false", false, {0x02}},
      {"int32 1", int32_t{1}, {0x03, 0x01, 0x00, 0x00, 0x00}},
      {"int32 -2", int32_t{-2}, {0x03, 0xfe, 0xff, 0xff, 0xff}},
      {"int64 2^32", int64_t{1} << 32, {0x04, 0, 0, 0, 0, 0x01, 0, 0, 0}},
      {"double 1.5 aligned to 8", 1.5, {0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
      {"list holding a double pads from the message start",
       EncodableList{1.0},
       {0x0c, 0x01, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
      {"string", "hi", {0x07, 0x02, 'h', 'i'}},
      {"utf-8 string counts bytes", "\xc3\xa9", {0x07, 0x02, 0xc3, 0xa9}},
      {"bytes", Bytes{1, 2}, {0x08, 0x02, 0x01, 0x02}},
      {"list", EncodableList{int32_t{1}, "a"}, {0x0c, 0x02, 0x03, 0x01, 0, 0, 0, 0x07, 0x01, 'a'}},
      {"map", EncodableMap{{"a", true}}, {0x0d, 0x01, 0x07, 0x01, 'a', 0x01}},
      {"size 254 takes a 16-bit length", std::string(254, 'z'),
       Concat({{0x07, 0xfe, 0xfe, 0x00}, Bytes(254, 'z')})},
      {"size 65536 takes a 32-bit length", std::string(65536, 'z'),
       Concat({{0x07, 0xff, 0x00, 0x00, 0x01, 0x00}, Bytes(65536, 'z')})},
  };
  // Both directions are compared with fixed bytes, because a mistake made alike in encoder and
  // decoder would still pass a round trip.
  for (const auto& c : cases) {
    EXPECT_EQ(Codec().EncodeMessage(c.value), c.bytes) << c.name;
    EXPECT_EQ(Codec().DecodeMessage(c.bytes), c.value) << c.name;
  }
}

TEST(StandardMethodCodec, WritesTheAgreedEnvelopes) {
  // A call is the name as a string value followed by one value for the arguments. Here 0x09 is the
  // length of "startXray" and 0x06 that of "config".
  const MethodCall call("startXray",
                        std::make_unique<EncodableValue>(EncodableMap{{"config", "x"}}));
  EXPECT_EQ(MethodCodec().EncodeMethodCall(call), Concat({{0x07, 0x09},
                                                          Text("startXray"),
                                                          {0x0d, 0x01, 0x07, 0x06},
                                                          Text("config"),
                                                          {0x07, 0x01, 'x'}}));
  // Absent arguments are still written, as a null value.
  EXPECT_EQ(MethodCodec().EncodeMethodCall(MethodCall("stopXray", nullptr)),
            Concat({{0x07, 0x08}, Text("stopXray"), {0x00}}));
  // The first byte is the envelope kind, 0 for success and 1 for error, and not a value tag; the
  // 0x01 after it is the tag for true.
  EXPECT_EQ(MethodCodec().EncodeSuccessEnvelope(true), (Bytes{0x00, 0x01}));
  EXPECT_EQ(MethodCodec().EncodeSuccessEnvelope(), (Bytes{0x00, 0x00}));
  EXPECT_EQ(MethodCodec().EncodeErrorEnvelope("E", "m"),
            (Bytes{0x01, 0x07, 0x01, 'E', 0x07, 0x01, 'm', 0x00}));
  // An omitted message becomes null, not an empty string, and omitted details are null too, so an
  // error always carries three values.
  EXPECT_EQ(MethodCodec().EncodeErrorEnvelope("E"), (Bytes{0x01, 0x07, 0x01, 'E', 0x00, 0x00}));
}

TEST(StandardMethodCodec, RoundTripsCallsAndEnvelopes) {
  const MethodCall call("setSiteRouting", std::make_unique<EncodableValue>(Sample()));
  const MethodCall decoded = MethodCodec().DecodeMethodCall(MethodCodec().EncodeMethodCall(call));
  EXPECT_EQ(decoded.method_name(), "setSiteRouting");
  EXPECT_EQ(*decoded.arguments(), Sample());

  const MethodEnvelope success =
      MethodCodec().DecodeEnvelope(MethodCodec().EncodeSuccessEnvelope(Sample()));
  EXPECT_TRUE(success.success);
  EXPECT_EQ(success.result, Sample());

  const MethodEnvelope error = MethodCodec().DecodeEnvelope(MethodCodec().EncodeErrorEnvelope(
      "START_FAILED", "\xd0\xbe\xd0\xb9", EncodableList{int32_t{1}}));
  EXPECT_FALSE(error.success);
  EXPECT_EQ(error.error_code, "START_FAILED");
  EXPECT_EQ(error.error_message, "\xd0\xbe\xd0\xb9");
  EXPECT_EQ(error.error_details, EncodableValue(EncodableList{int32_t{1}}));
}

// The fault is a fragment to look for in the error text, not the whole message.
struct MalformedCase {
  const char* name;
  Bytes bytes;
  const char* fault;
};

// Each 0x0c 0x01 pair opens a list of one item and the final null closes the chain, so DeepList(2)
// is [[null]]. The bytes are written by hand because the encoder itself refuses values this deep.
Bytes DeepList(int depth) {
  Bytes bytes;
  for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0x0c, 0x01});
  bytes.push_back(0x00);
  return bytes;
}

// "Runs past the end" means a declared length or count cannot fit in the bytes that remain, while
// "truncated" means the bytes gave out during a read. A map entry needs at least two bytes, so a
// count of 2 with two bytes left is refused at once; a count of 1 with only a key passes that
// check and fails at the missing value.
TEST(StandardMessageCodec, RefusesMalformedBytes) {
  const std::vector<MalformedCase> cases = {
      {"empty", {}, "truncated"},
      {"unknown tag 5", {0x05, 0, 0, 0, 0}, "unknown type tag 5"},
      {"unknown tag 255", {0xff}, "unknown type tag 255"},
      {"truncated int32", {0x03, 0x01, 0x02}, "truncated"},
      {"truncated int64", {0x04, 1, 2, 3, 4, 5, 6, 7}, "truncated"},
      {"double without its padding", {0x06, 0, 0}, "truncated"},
      {"truncated double", {0x06, 0, 0, 0, 0, 0, 0, 0, 1, 2}, "truncated"},
      {"string length past the end", {0x07, 0x05, 'a'}, "runs past the end"},
      {"missing string length", {0x07}, "truncated"},
      {"truncated 16-bit length", {0x07, 0xfe, 0x01}, "truncated"},
      {"huge 32-bit length", {0x07, 0xff, 0xff, 0xff, 0xff, 0xff}, "runs past the end"},
      {"byte list past the end", {0x08, 0x03, 1, 2}, "runs past the end"},
      {"list count past the end", {0x0c, 0x05, 0x00}, "runs past the end"},
      {"huge list count", {0x0c, 0xff, 0xff, 0xff, 0xff, 0x7f}, "runs past the end"},
      {"map count past the end", {0x0d, 0x02, 0x00, 0x00}, "runs past the end"},
      {"map key without value", {0x0d, 0x01, 0x07, 0x01, 'a'}, "truncated"},
      {"truncated list item", {0x0c, 0x02, 0x00, 0x03, 0x01}, "truncated"},
      {"bytes after the value", {0x00, 0x00}, "unexpected bytes"},
      {"nesting too deep", DeepList(kMaxCodecNestingDepth + 1), "nested too deeply"},
      {"nesting far too deep", DeepList(100000), "nested too deeply"},
  };
  for (const auto& c : cases) {
    try {
      Codec().DecodeMessage(c.bytes);
      // Reached only if decoding did not throw. It records the failure without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const CodecError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(StandardMethodCodec, RefusesMalformedCallsAndEnvelopes) {
  const std::vector<MalformedCase> calls = {
      {"empty call", {}, "truncated"},
      {"name is not a string", {0x03, 1, 0, 0, 0, 0x00}, "method name is not a string"},
      {"no arguments value", {0x07, 0x01, 'a'}, "truncated"},
      {"bytes after the arguments", {0x07, 0x01, 'a', 0x00, 0x00}, "unexpected bytes"},
  };
  for (const auto& c : calls) {
    EXPECT_THROW(MethodCodec().DecodeMethodCall(c.bytes), CodecError) << c.name;
  }
  // The message of an error may be null but not an integer, and the details must be present even
  // when null: after code "E" and a null message, the envelope is still one value short.
  const std::vector<MalformedCase> envelopes = {
      {"empty envelope", {}, "truncated"},
      {"unknown envelope kind", {0x02, 0x00}, "unknown envelope kind"},
      {"success without value", {0x00}, "truncated"},
      {"error code not a string", {0x01, 0x00, 0x00, 0x00}, "error code is not a string"},
      {"error message an integer",
       {0x01, 0x07, 0x01, 'E', 0x03, 1, 0, 0, 0, 0x00},
       "error message"},
      {"error without details", {0x01, 0x07, 0x01, 'E', 0x00}, "truncated"},
      {"bytes after the envelope", {0x00, 0x01, 0x01}, "unexpected bytes"},
  };
  for (const auto& c : envelopes) {
    try {
      MethodCodec().DecodeEnvelope(c.bytes);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const CodecError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// Every cut and every single-byte change of a real message either decodes or is refused cleanly.
TEST(StandardMessageCodec, SurvivesCutAndChangedMessages) {
  const Bytes bytes = Codec().EncodeMessage(Sample());
  // A message is one complete value, so no shorter prefix of it can decode; the loop starts at the
  // empty prefix and stops before the full length.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_THROW(Codec().DecodeMessage(bytes.data(), cut), CodecError) << "cut at " << cut;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    // These values turn a byte into a null tag or zero, a list tag, a map tag, or the marker of a
    // 16-bit or 32-bit length, which sends the decoder down a different path.
    for (const uint8_t b :
         {uint8_t{0x00}, uint8_t{0x0c}, uint8_t{0x0d}, uint8_t{0xfe}, uint8_t{0xff}}) {
      // A fresh copy each time keeps the change to a single byte.
      Bytes changed = bytes;
      changed[i] = b;
      try {
        // Some changes still give a valid message, so both outcomes pass. An exception of another
        // type would escape the handler and fail the test.
        Codec().DecodeMessage(changed);
      } catch (const CodecError&) {
      }
    }
  }
}

// One level past the deepest value that the round-trip table accepts, so the two tests fix the
// limit from both sides.
TEST(StandardMessageCodec, RefusesToEncodeTooDeepValues) {
  EXPECT_THROW(Codec().EncodeMessage(Nested(kMaxCodecNestingDepth + 1)), CodecError);
}

}  // namespace
}  // namespace toolkit
