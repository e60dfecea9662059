// The vertex record's layout and the colour packing.
#include <cstring>

#include <gtest/gtest.h>

#include "scene/scene_state.h"
#include "scene/vertex.h"

namespace rosette {
namespace {

// Checks the pieces the scene code shares: the colour packing, the 20-byte vertex record as it
// lies in memory, and the values ResetSceneState puts back into the globals.
TEST(Packing, GivesTheDocumentedColours) {
    struct Case {
        d3d8::D3DCOLOR got, want;
    };
    // PackXRGB fills in alpha 0xFF, while PackARGB keeps the alpha given, even 0. Grey 40 is 0x28
    // and 239 is 0xEF, the two ends of the star greys.
    const Case cases[] = {
        {PackXRGB(255, 0, 0), 0xFFFF0000u},
        {PackARGB(0, 0, 255, 0), 0x0000FF00u},
        {PackXRGB(40, 40, 40), 0xFF282828u},
        {PackXRGB(239, 239, 239), 0xFFEFEFEFu},
        {PackARGB(0x12, 0x34, 0x56, 0x78), 0x12345678u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << std::hex << c.want;
}

TEST(VertexRecord, BytesAreLittleEndianXyzRhwThenArgb) {
    const TScreenVertex v{1.0f, 2.0f, 0.0f, 1.0f, PackARGB(0xAA, 0xBB, 0xCC, 0xDD)};
    unsigned char bytes[20];
    std::memcpy(bytes, &v, sizeof v);
    // 1.0f is 0x3F800000, so its low byte comes first: 00 00 80 3F. The colour 0xAABBCCDD likewise
    // lies as DD CC BB AA.
    const unsigned char want[20] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0,
                                    0x00, 0x00, 0x80, 0x3F, 0xDD, 0xCC, 0xBB, 0xAA};
    EXPECT_EQ(0, std::memcmp(bytes, want, sizeof want));
}

TEST(SceneState, ResetRestoresStartValues) {
    Angle = 3.0f;
    Alpha = 7;
    ScreenWidth = 10;
    CenterY = 5;
    ChosenFormat = d3d8::D3DFMT_X8R8G8B8;
    PresentParams.BackBufferWidth = 10;
    StarVertices[3].x = 4.0f;
    ResetSceneState();
    EXPECT_EQ(Angle, 0.0f);
    EXPECT_EQ(Alpha, 0);
    EXPECT_EQ(ScreenWidth, 0);
    EXPECT_EQ(CenterY, 0);
    EXPECT_EQ(ChosenFormat, d3d8::D3DFMT_UNKNOWN);
    EXPECT_EQ(PresentParams.BackBufferWidth, 0u);
    EXPECT_EQ(StarVertices[3].x, 0.0f);
    // AlphaStep and the format list were not changed above, so these checks pin their start values
    // and the order of the candidates.
    EXPECT_EQ(AlphaStep, 1);
    const d3d8::D3DFORMAT order[] = {d3d8::D3DFMT_R5G6B5, d3d8::D3DFMT_X1R5G5B5,
                                     d3d8::D3DFMT_A1R5G5B5, d3d8::D3DFMT_X8R8G8B8,
                                     d3d8::D3DFMT_A8R8G8B8};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(FormatCandidates[i], order[i]);
}

} // namespace
} // namespace rosette
