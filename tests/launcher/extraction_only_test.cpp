// The launcher executables' extraction-only builds of the archive and the
// codec: packing and compressing are refused cleanly, with no output.
#include <gtest/gtest.h>

#include <cstdio>

#include "archive/setup_archive.h"
#include "codec/codec.h"
#include "codec/codec_component.h"

namespace zv {
namespace {

// Checks that both writing paths refuse with their own error code and leave nothing behind. Pack
// must return E_NOTIMPL without creating its output file, and WriteFinal must return
// CODEC_ERR_SETTING with the scratch stream still empty.
TEST(ExtractionOnlyTest, PackIsRefusedAndWritesNothing) {
    const char* output = "extraction_only_test.pkv";
    // A file left by an earlier run would make the fopen check below fail, so it is removed first.
    std::remove(output);
    SetupArchive* archive = new SetupArchive;
    archive->AddRef();
    const RefString items[] = {RefString("."), RefString()};
    EXPECT_EQ(archive->Pack(output, 1, items, nullptr), E_NOTIMPL);
    archive->Release();
    std::FILE* file = std::fopen(output, "rb");
    EXPECT_EQ(file, nullptr);
    if (file) std::fclose(file);
}

TEST(ExtractionOnlyTest, CompressingThroughTheCodecComponentIsRefused) {
    std::FILE* scratch = std::tmpfile();
    ASSERT_NE(scratch, nullptr);
    CodecComponent* codec = new CodecComponent;
    codec->AddRef();
    CodecOutputParams params;
    params.stream = scratch;
    params.p = 6;
    codec->SetOutput(&params);
    const char text[] = "some plain text";
    std::int32_t written = 0;
    EXPECT_EQ(codec->WriteFinal(text, sizeof text, &written), CODEC_ERR_SETTING);
    codec->SetOutput(nullptr);
    codec->Release();
    // With the position moved to the end, ftell gives the stream's length.
    std::fseek(scratch, 0, SEEK_END);
    EXPECT_EQ(std::ftell(scratch), 0);
    std::fclose(scratch);
}

}  // namespace
}  // namespace zv
