#include "arjdecode.h"

#include <algorithm>
#include <vector>

namespace qd::arj {

namespace {

// Reads an entry's packed bytes in order, never past its packed size.
class PackedReader : public qd::lha::ByteSource {
public:
    PackedReader(RandomSource& src, uint64_t offset, uint64_t size)
        : src_(src), offset_(offset), left_(size) {}
    size_t Read(uint8_t* buffer, size_t size) override {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size, left_));
        if (want == 0) {
            return 0;
        }
        const size_t got = src_.ReadAt(offset_, buffer, want);
        if (got != want) {
            throw ArjError(ErrorKind::Truncated, "an entry's data runs past the end of the file");
        }
        offset_ += got;
        left_ -= got;
        return got;
    }

private:
    RandomSource& src_;
    uint64_t offset_;
    uint64_t left_;
};

// Passes bytes on while computing their CRC-32 and counting them.
class CheckingSink : public ByteSink {
public:
    explicit CheckingSink(ByteSink& out) : out_(out) {}
    void Write(const uint8_t* data, size_t size) override {
        crc_ = Crc32(crc_, data, size);
        count_ += size;
        out_.Write(data, size);
    }
    uint32_t Crc() const { return crc_; }
    uint64_t Count() const { return count_; }

private:
    ByteSink& out_;
    uint32_t crc_ = 0;
    uint64_t count_ = 0;
};

// Most-significant-bit-first reader over the packed bytes. Past the end it yields zero
// bits and remembers that it did, so damaged data ends in an error, not a loop.
class BitInput {
public:
    explicit BitInput(PackedReader& in) : in_(in) {}

    uint32_t Bit() {
        if (count_ == 0) {
            Refill();
        }
        --count_;
        return (bits_ >> count_) & 1u;
    }

    uint32_t Bits(int n) {
        uint32_t v = 0;
        while (n > 0) {
            if (count_ == 0) {
                Refill();
            }
            const int take = std::min(n, count_);
            count_ -= take;
            v = (v << take) | ((bits_ >> count_) & ((1u << take) - 1));
            n -= take;
        }
        return v;
    }

    bool Overrun() const { return overrun_; }

private:
    void Refill() {
        if (pos_ == size_) {
            size_ = in_.Read(buffer_, sizeof buffer_);
            pos_ = 0;
            if (size_ == 0) {
                overrun_ = true;
                bits_ = 0;
                count_ = 8;
                return;
            }
        }
        bits_ = buffer_[pos_++];
        count_ = 8;
    }

    PackedReader& in_;
    uint8_t buffer_[8192];
    size_t pos_ = 0;
    size_t size_ = 0;
    uint32_t bits_ = 0;
    int count_ = 0;
    bool overrun_ = false;
};

// Method 4. Each item begins with a length code: n one-bits (at most 7), a zero-bit
// unless n is 7, then n bits; the value is 2^n - 1 plus those bits. Value 0 is a literal
// of 8 bits; any other value v is a match of v + 2 bytes whose distance follows: n
// one-bits (at most 4), a zero-bit unless n is 4, then 9 + n bits; the distance minus one
// is 2^(9+n) - 512 plus those bits (at most 15,871).
void DecodeMethod4(PackedReader& in, uint64_t originalSize, ByteSink& out) {
    constexpr uint32_t kWindow = 1u << 16; // power of two above the largest distance
    constexpr uint32_t kMask = kWindow - 1;
    std::vector<uint8_t> window(kWindow);
    uint8_t* const w = window.data();
    BitInput bits(in);
    uint64_t done = 0;
    uint32_t pos = 0;     // next write position in the ring
    uint32_t flushed = 0; // bytes before this ring position went to `out`

    // Hands the bytes written since the last call to `out`; when the ring is full,
    // writing starts again at its front.
    auto flush = [&] {
        out.Write(w + flushed, pos - flushed);
        pos &= kMask;
        flushed = pos;
    };

    while (done < originalSize) {
        int n = 0;
        while (n < 7 && bits.Bit() != 0) {
            ++n;
        }
        const uint32_t value = ((1u << n) - 1) + (n > 0 ? bits.Bits(n) : 0);
        if (value == 0) {
            w[pos++] = static_cast<uint8_t>(bits.Bits(8));
            ++done;
        } else {
            uint32_t length = value + 2;
            int m = 0;
            while (m < 4 && bits.Bit() != 0) {
                ++m;
            }
            const uint32_t distance = ((1u << (9 + m)) - 512) + bits.Bits(9 + m) + 1;
            if (distance > done) {
                throw ArjError(ErrorKind::BrokenData, "a match reaches before the data");
            }
            length = static_cast<uint32_t>(std::min<uint64_t>(length, originalSize - done));
            done += length;
            uint32_t from = (pos - distance) & kMask;
            while (length-- > 0) {
                w[pos++] = w[from];
                from = (from + 1) & kMask;
                if (pos == kWindow) {
                    flush();
                }
            }
        }
        if (pos == kWindow) {
            flush();
        }
        if (bits.Overrun()) {
            throw ArjError(ErrorKind::BrokenData, "compressed data ends early");
        }
    }
    flush();
}

void CopyStored(PackedReader& in, uint64_t size, ByteSink& out) {
    std::vector<uint8_t> buffer(64 * 1024);
    while (size > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
        const size_t got = in.Read(buffer.data(), want);
        if (got != want) {
            throw ArjError(ErrorKind::Truncated, "an entry's data runs past the end of the file");
        }
        out.Write(buffer.data(), got);
        size -= got;
    }
}

} // namespace

bool CanDecode(const Entry& e) {
    return !e.IsEncrypted() && e.header.method <= 4;
}

void DecodeEntry(RandomSource& src, const Entry& e, ByteSink& out) {
    const Header& h = e.header;
    if (e.IsEncrypted()) {
        throw ArjError(ErrorKind::Unsupported, "encrypted entries are not supported");
    }
    if (h.method > 4) {
        throw ArjError(ErrorKind::Unsupported, "unknown compression method");
    }
    if (e.dataOffset > src.Size() || h.packedSize > src.Size() - e.dataOffset) {
        throw ArjError(ErrorKind::Truncated, "an entry's data runs past the end of the file");
    }
    PackedReader in(src, e.dataOffset, h.packedSize);
    CheckingSink sink(out);
    if (h.method == 0) {
        if (h.packedSize != h.originalSize) {
            throw ArjError(ErrorKind::BrokenData, "a stored entry's sizes differ");
        }
        CopyStored(in, h.originalSize, sink);
    } else if (h.method == 4) {
        DecodeMethod4(in, h.originalSize, sink);
    } else {
        try {
            qd::lha::Decode(kMethod1DictionaryBits, in, h.packedSize, h.originalSize, sink);
        } catch (const qd::lha::CodecError& error) {
            throw ArjError(ErrorKind::BrokenData, error.what());
        }
    }
    if (sink.Count() != h.originalSize) {
        throw ArjError(ErrorKind::BrokenData, "the data does not have its original size");
    }
    if (sink.Crc() != h.crc32) {
        throw ArjError(ErrorKind::DataCrc, "the data's CRC-32 does not match");
    }
}

} // namespace qd::arj
