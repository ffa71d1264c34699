/*
 * Converts values, method calls and result envelopes to and from a tagged byte format. Writer and
 * Reader mirror each other: a value is a tag byte followed by its payload, and lists and maps
 * recurse into Value with a growing depth. The codec classes add the framing on top, two values in
 * a row for a call and a leading kind byte for an envelope. Reader checks what is left before it
 * reads and reports malformed input by throwing CodecError with an offset. A change to one half
 * needs the same change in the other.
 */
#include "toolkit/channels/standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace toolkit {
namespace {

// These numbers are the wire format, so changing one breaks peers that use the old one. A tag not
// listed, such as 5, is refused when read.
enum Tag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kList = 12,
  kMap = 13,
};

constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

class Writer {
 public:
  std::vector<uint8_t> Take() { return std::move(bytes_); }

  void Byte(uint8_t b) { bytes_.push_back(b); }

  // Lowest byte first, whatever the machine's byte order: 0x1234 with width 2 gives 0x34, 0x12.
  void Little(uint64_t value, int width) {
    for (int i = 0; i < width; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
  }

  // Sizes up to 253 take one byte; 254 and 255 announce a two- or four-byte size. So 300 is
  // written as 254, 44, 1, and 70000 as 255, 0x70, 0x11, 0x01, 0x00.
  void Size(size_t size) {
    if (size < 254) {
      Byte(static_cast<uint8_t>(size));
    } else if (size <= 0xFFFF) {
      Byte(254);
      Little(size, 2);
    } else if (size <= 0xFFFFFFFFu) {
      Byte(255);
      Little(size, 4);
    } else {
      throw CodecError("value too large to encode");
    }
  }

  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }

  void Value(const EncodableValue& value, int depth) {
    // The outermost value has depth 0 and a value exactly at the limit still passes. The bound
    // keeps the recursion from exhausting the stack.
    if (depth > kMaxCodecNestingDepth) throw CodecError("value nested too deeply to encode");
    std::visit([this, depth](const auto& v) { Write(v, depth); },
               static_cast<const EncodableVariant&>(value));
  }

 private:
  void Write(std::monostate, int) { Byte(kNull); }
  void Write(bool v, int) { Byte(v ? kTrue : kFalse); }
  void Write(int32_t v, int) {
    Byte(kInt32);
    Little(static_cast<uint32_t>(v), 4);
  }
  void Write(int64_t v, int) {
    Byte(kInt64);
    Little(static_cast<uint64_t>(v), 8);
  }
  void Write(double v, int) {
    // Pads so that the eight bytes start at a multiple of 8 from the start of the message. A lone
    // double has its tag at offset 0, seven zeros, then the number at offset 8; inside a success
    // envelope the tag is at 1 and six zeros follow.
    Byte(kFloat64);
    while (bytes_.size() % 8 != 0) Byte(0);
    Little(std::bit_cast<uint64_t>(v), 8);
  }
  void Write(const std::string& v, int) {
    Byte(kString);
    Size(v.size());
    Bytes(v.data(), v.size());
  }
  void Write(const std::vector<uint8_t>& v, int) {
    Byte(kUint8List);
    Size(v.size());
    Bytes(v.data(), v.size());
  }
  void Write(const EncodableList& v, int depth) {
    Byte(kList);
    Size(v.size());
    for (const auto& item : v) Value(item, depth + 1);
  }
  // Entries go out in the map's key order, so equal maps give equal bytes.
  void Write(const EncodableMap& v, int depth) {
    Byte(kMap);
    Size(v.size());
    for (const auto& [key, item] : v) {
      Value(key, depth + 1);
      Value(item, depth + 1);
    }
  }

  std::vector<uint8_t> bytes_;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return pos_ == size_; }

  void ExpectEnd() const {
    if (!AtEnd()) Fail("unexpected bytes after the value");
  }

  uint8_t Byte() {
    Need(1);
    return data_[pos_++];
  }

  // Each byte is widened to 64 bits before the shift, since shifting a plain int by 32 or more
  // would be undefined.
  uint64_t Little(int width) {
    Need(width);
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += width;
    return value;
  }

  size_t Size() {
    const uint8_t first = Byte();
    if (first < 254) return first;
    return static_cast<size_t>(Little(first == 254 ? 2 : 4));
  }

  EncodableValue Value(int depth) {
    if (depth > kMaxCodecNestingDepth) Fail("value nested too deeply");
    // Remembered because Byte moves on, and the error for an unknown tag should point at the tag
    // itself.
    const size_t tag_offset = pos_;
    switch (Byte()) {
      case kNull:
        return EncodableValue();
      case kTrue:
        return EncodableValue(true);
      case kFalse:
        return EncodableValue(false);
      case kInt32:
        // Little returns the bare bits without a sign; the casts restore it, so four 0xFF bytes
        // become -1.
        return EncodableValue(static_cast<int32_t>(static_cast<uint32_t>(Little(4))));
      case kInt64:
        return EncodableValue(static_cast<int64_t>(Little(8)));
      case kFloat64:
        // The same padding as in Writer, counted from the start of the message: 7 bytes at
        // position 1, none at position 8. The padding's content is not checked.
        Need((8 - pos_ % 8) % 8);
        pos_ += (8 - pos_ % 8) % 8;
        return EncodableValue(std::bit_cast<double>(Little(8)));
      case kString: {
        const size_t length = Length(1);
        std::string text(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length;
        return EncodableValue(std::move(text));
      }
      case kUint8List: {
        const size_t length = Length(1);
        std::vector<uint8_t> bytes(data_ + pos_, data_ + pos_ + length);
        pos_ += length;
        return EncodableValue(std::move(bytes));
      }
      case kList: {
        // An item takes at least its tag byte, so the count cannot exceed the bytes left. Without
        // that check a short message could make reserve ask for billions of items.
        const size_t count = Length(1);
        EncodableList list;
        list.reserve(count);
        for (size_t i = 0; i < count; ++i) list.push_back(Value(depth + 1));
        return EncodableValue(std::move(list));
      }
      case kMap: {
        // An entry needs at least two bytes, one tag each for key and value. With 5 bytes left a
        // count of 3 is refused, as 5 / 2 is 2.
        const size_t count = Length(2);
        EncodableMap map;
        for (size_t i = 0; i < count; ++i) {
          // Read in a statement of its own because the order in which function arguments are
          // evaluated is not fixed, and the key comes first in the bytes. If a key occurs twice,
          // the later value wins.
          EncodableValue key = Value(depth + 1);
          map.insert_or_assign(std::move(key), Value(depth + 1));
        }
        return EncodableValue(std::move(map));
      }
      default:
        Fail("unknown type tag " + std::to_string(data_[tag_offset]), tag_offset);
    }
  }

  [[noreturn]] void Fail(const std::string& what) const { Fail(what, pos_); }
  [[noreturn]] void Fail(const std::string& what, size_t offset) const {
    throw CodecError("malformed message: " + what + " at offset " + std::to_string(offset));
  }

 private:
  void Need(size_t count) const {
    // Comparing with what is left, not adding count to pos_, avoids overflow. It relies on pos_
    // not passing size_, which holds because the reads check before they advance.
    if (count > size_ - pos_)
      Fail("truncated message, " + std::to_string(count) + " more bytes expected");
  }

  // A size prefix of items each taking at least min_bytes; it must fit in what is left.
  size_t Length(size_t min_bytes) {
    // Kept so that the error points at the size prefix and not at the bytes after it.
    const size_t offset = pos_;
    const size_t count = Size();
    if (count > (size_ - pos_) / min_bytes) {
      Fail("length " + std::to_string(count) + " runs past the end", offset);
    }
    return count;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::string ReadText(Reader& reader, const char* what) {
  EncodableValue value = reader.Value(0);
  // Fail does not return, so no value is needed after it.
  if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
  reader.Fail(std::string(what) + " is not a string");
}

}  // namespace

const StandardMessageCodec& StandardMessageCodec::GetInstance() {
  static const StandardMessageCodec instance;
  return instance;
}

std::vector<uint8_t> StandardMessageCodec::EncodeMessage(const EncodableValue& value) const {
  Writer writer;
  writer.Value(value, 0);
  return writer.Take();
}

EncodableValue StandardMessageCodec::DecodeMessage(const uint8_t* data, size_t size) const {
  Reader reader(data, size);
  EncodableValue value = reader.Value(0);
  // Leftover bytes make the whole message malformed, even though the value itself was read.
  reader.ExpectEnd();
  return value;
}

const StandardMethodCodec& StandardMethodCodec::GetInstance() {
  static const StandardMethodCodec instance;
  return instance;
}

std::vector<uint8_t> StandardMethodCodec::EncodeMethodCall(const MethodCall& call) const {
  Writer writer;
  writer.Value(EncodableValue(call.method_name()), 0);
  writer.Value(*call.arguments(), 0);
  return writer.Take();
}

MethodCall StandardMethodCodec::DecodeMethodCall(const uint8_t* data, size_t size) const {
  Reader reader(data, size);
  std::string name = ReadText(reader, "method name");
  auto arguments = std::make_unique<EncodableValue>(reader.Value(0));
  reader.ExpectEnd();
  return MethodCall(std::move(name), std::move(arguments));
}

std::vector<uint8_t> StandardMethodCodec::EncodeSuccessEnvelope(
    const EncodableValue& result) const {
  Writer writer;
  // Written through the same Writer so that the kind byte counts towards the padding of doubles,
  // as it does when Reader consumes it.
  writer.Byte(kSuccessEnvelope);
  writer.Value(result, 0);
  return writer.Take();
}

std::vector<uint8_t> StandardMethodCodec::EncodeErrorEnvelope(const std::string& code,
                                                              const std::string& message,
                                                              const EncodableValue& details) const {
  Writer writer;
  writer.Byte(kErrorEnvelope);
  writer.Value(EncodableValue(code), 0);
  // An empty message travels as null; DecodeEnvelope accepts null and leaves error_message at its
  // default.
  writer.Value(message.empty() ? EncodableValue() : EncodableValue(message), 0);
  writer.Value(details, 0);
  return writer.Take();
}

MethodEnvelope StandardMethodCodec::DecodeEnvelope(const uint8_t* data, size_t size) const {
  Reader reader(data, size);
  MethodEnvelope envelope;
  // Empty input fails here as truncated, so callers that give empty bytes a meaning must test for
  // them before decoding.
  const uint8_t kind = reader.Byte();
  if (kind == kSuccessEnvelope) {
    envelope.result = reader.Value(0);
  } else if (kind == kErrorEnvelope) {
    envelope.success = false;
    envelope.error_code = ReadText(reader, "error code");
    EncodableValue message = reader.Value(0);
    if (auto* text = std::get_if<std::string>(&message)) {
      envelope.error_message = std::move(*text);
    } else if (!message.IsNull()) {
      reader.Fail("error message is neither a string nor null");
    }
    envelope.error_details = reader.Value(0);
  } else {
    reader.Fail("unknown envelope kind " + std::to_string(kind), 0);
  }
  reader.ExpectEnd();
  return envelope;
}

}  // namespace toolkit
