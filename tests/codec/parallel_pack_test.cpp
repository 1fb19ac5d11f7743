// CodecComponent with several compress workers: the file holds the same
// bytes as with one, whatever the pieces written; a failing stream or file
// comes back and stops the writing; a component destroyed with batches in
// flight waits for them and frees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec.h"
#include "codec/codec_component.h"

namespace zv {
namespace {

using Bytes = std::vector<unsigned char>;

// About 35 MB that the compressor takes quickly at p = 1: stretches of
// text-like words, of random bytes and of long runs, so that the batches
// differ and cut through each kind.
const Bytes& MixedData() {
    static const Bytes data = [] {
        static const char* words[] = {"archive ", "block ", "codec ", "entry ", "stream\n"};
        std::mt19937 rng(7);
        Bytes bytes;
        bytes.reserve(35000000);
        while (bytes.size() < 35000000) {
            const std::size_t stretch = 200000 + rng() % 1800000;
            switch (rng() % 3) {
                case 0:
                    for (std::size_t n = 0; n < stretch;) {
                        const char* w = words[rng() % 5];
                        bytes.insert(bytes.end(), w, w + std::strlen(w));
                        n += std::strlen(w);
                    }
                    break;
                case 1:
                    for (std::size_t n = 0; n < stretch; ++n)
                        bytes.push_back(static_cast<unsigned char>(rng()));
                    break;
                default:
                    bytes.insert(bytes.end(), stretch, static_cast<unsigned char>(rng()));
            }
        }
        bytes.resize(35000000);
        return bytes;
    }();
    return data;
}

// Owns the creator's reference.
class CodecHolder {
  public:
    CodecHolder() : codec_(new CodecComponent) { codec_->AddRef(); }
    ~CodecHolder() { codec_->Release(); }
    CodecHolder(const CodecHolder&) = delete;
    CodecHolder& operator=(const CodecHolder&) = delete;
    CodecComponent* operator->() const { return codec_; }

  private:
    CodecComponent* codec_;
};

class FileHolder {
  public:
    explicit FileHolder(std::FILE* file) : file_(file) {}
    ~FileHolder() {
        if (file_ != nullptr) std::fclose(file_);
    }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(FileHolder&& other) noexcept {
        std::swap(file_, other.file_);
        return *this;
    }
    std::FILE* get() const { return file_; }

    Bytes Contents() const {
        Bytes bytes;
        std::fflush(file_);
        std::rewind(file_);
        unsigned char piece[65536];
        for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, file_)) > 0;)
            bytes.insert(bytes.end(), piece, piece + n);
        return bytes;
    }

  private:
    std::FILE* file_;
};

// Writes data in pieces whose sizes go round the list, then WriteFinal.
// Returns the first failure or 0, and the calls that returned nonzero.
struct PackResult {
    int first = 0;
    int final = 0;
    int failedCalls = 0;
};

PackResult Pack(CodecComponent* codec, const Bytes& data) {
    static const std::int32_t pieces[] = {1, 512, 32768, 7, 1000003, 65537, 4096, 2500000};
    PackResult result;
    std::size_t done = 0;
    for (std::size_t i = 0; done < data.size(); ++i) {
        std::int32_t n = pieces[i % (sizeof pieces / sizeof pieces[0])];
        n = static_cast<std::int32_t>(std::min<std::size_t>(n, data.size() - done));
        std::int32_t written = 0;
        int status = codec->Write(data.data() + done, n, &written);
        EXPECT_EQ(written, n);
        if (status != 0) {
            ++result.failedCalls;
            if (result.first == 0) result.first = status;
        }
        done += static_cast<std::size_t>(n);
    }
    result.final = codec->WriteFinal(nullptr, 0, nullptr);
    if (result.final != 0) {
        ++result.failedCalls;
        if (result.first == 0) result.first = result.final;
    }
    return result;
}

// The setting is process-wide; every test leaves it at one worker.
class ParallelPack : public ::testing::Test {
  protected:
    ~ParallelPack() override { SetCompressWorkers(1); }
};

Bytes PackWith(int workers, const Bytes& data, int p) {
    SetCompressWorkers(workers);
    FileHolder file(std::tmpfile());
    EXPECT_NE(file.get(), nullptr);
    CodecOutputParams params;
    params.stream = file.get();
    params.p = p;
    CodecHolder codec;
    codec->SetOutput(&params);
    PackResult result = Pack(codec.operator->(), data);
    EXPECT_EQ(result.first, 0) << workers << " workers";
    EXPECT_EQ(codec->PlainQueued(), 0);
    return file.Contents();
}

TEST_F(ParallelPack, FileIsTheSameWithOneTwoOrFourWorkers) {
    const Bytes& data = MixedData();
    const Bytes one = PackWith(1, data, 1);
    ASSERT_GT(one.size(), 1000u);
    for (int workers : {2, 4}) {
        const Bytes many = PackWith(workers, data, 1);
        EXPECT_EQ(many.size(), one.size()) << workers << " workers";
        EXPECT_TRUE(many == one) << workers << " workers";
    }
}

TEST_F(ParallelPack, StreamsDecodeBackToTheData) {
    const Bytes& data = MixedData();
    const Bytes packed = PackWith(4, Bytes(data.begin(), data.begin() + 21000000), 1);
    CodecHolder codec;
    std::int32_t consumed = 0;
    ASSERT_EQ(codec->FeedFinal(packed.data(), static_cast<std::int32_t>(packed.size()), &consumed),
              0);
    EXPECT_EQ(codec->DecodeStatus(), 0);
    ASSERT_EQ(codec->PlainQueued(), 21000000);
    Bytes decoded(21000000);
    std::int32_t count = 0;
    codec->ReadOutput(decoded.data(), 0, 21000000, &count);
    EXPECT_EQ(count, 21000000);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), data.begin()));
}

// A file that takes no bytes, and a setting that every stream refuses: the
// first failure comes back, from then on every call returns it, and nothing
// of the failed stream or of any later one reaches the file.
TEST_F(ParallelPack, FirstFailureComesBackAndNothingMoreIsWritten) {
    struct Case {
        const char* name;
        bool readOnly;
        int p;
        int expected;
    };
    const Case cases[] = {
        {"read-only file", true, 1, CODEC_ERR_DATA},
        {"block-size setting 0", false, 0, CODEC_ERR_SETTING},
    };
    const Bytes& data = MixedData();
    const Bytes firstBatches(data.begin(), data.begin() + 21000000);
    const std::string readOnlyPath = ::testing::TempDir() + "zv_parallel_pack_readonly.bin";
    for (const Case& c : cases) {
        for (int workers : {2, 4}) {
            SetCompressWorkers(workers);
            FileHolder file(c.readOnly ? nullptr : std::tmpfile());
            if (c.readOnly) {
                FileHolder create(std::fopen(readOnlyPath.c_str(), "wb"));
                ASSERT_NE(create.get(), nullptr);
                file = FileHolder(std::fopen(readOnlyPath.c_str(), "rb"));
            }
            ASSERT_NE(file.get(), nullptr);
            CodecOutputParams params;
            params.stream = file.get();
            params.p = c.p;
            {
                CodecHolder codec;
                codec->SetOutput(&params);
                PackResult result = Pack(codec.operator->(), firstBatches);
                EXPECT_EQ(result.first, c.expected) << c.name << ", " << workers;
                EXPECT_EQ(result.final, c.expected) << c.name << ", " << workers;
                EXPECT_EQ(codec->PlainQueued(), 0) << c.name;
                std::int32_t written = 0;
                EXPECT_EQ(codec->Write(data.data(), 10000000, &written), c.expected);
                EXPECT_EQ(codec->PlainQueued(), 0) << c.name;
            }
            EXPECT_TRUE(file.Contents().empty()) << c.name << ", " << workers;
        }
    }
    std::remove(readOnlyPath.c_str());
}

// Under ASan this shows that the workers are joined and their storage freed.
TEST_F(ParallelPack, DestroyedWithBatchesInFlightIsClean) {
    const Bytes& data = MixedData();
    for (int workers : {2, 4}) {
        SetCompressWorkers(workers);
        FileHolder file(std::tmpfile());
        ASSERT_NE(file.get(), nullptr);
        CodecOutputParams params;
        params.stream = file.get();
        params.p = 1;
        CodecHolder codec;
        codec->SetOutput(&params);
        std::int32_t written = 0;
        for (std::size_t done = 0; done + 5000000 <= 25000000; done += 5000000)
            ASSERT_EQ(codec->Write(data.data() + done, 5000000, &written), 0);
    }
}

}  // namespace
}  // namespace zv
