// The frame's faces: built from the raw face-detection record on the rear
// camera (sorted, scaled to the image), copied from the face-align and preview
// records on the front camera and in video.
#include <gtest/gtest.h>

#include "BeautyTestSupport.h"

using namespace beautytest;

namespace {

// Feeds face records through GetFaceFeatureParams and compares the node's two face records with
// what each path should leave there. A rear node in mode 0x8001 builds its boxes from the raw
// record, while a front node, or a rear one in mode 0x8019, copies the align and preview records
// as they are. The sort is also called directly, to check its bounds. Absent, short and unknown
// tags are expected to leave zeroed records and one warning.
constexpr const char* kRawTag = "velora.fd.qvfdrawsnapshotparam";
constexpr const char* kPreviewTag = "velora.fd.qvfdpreviewbeautyparam";
constexpr const char* kAlignTag = "velora.fd.qvfdjyfacealignbeautyparam";
// Three times a 640 x 480 reference on both axes, so most expected boxes are simply the raw
// numbers times 3.
constexpr uint32_t kImageWidth = 1920;
constexpr uint32_t kImageHeight = 1440;
// 4 bytes of faceNum, 10 boxes of 28 bytes (four floats, three integers) and 8 bytes of reference
// size: 4 + 280 + 8 = 292.
constexpr size_t kPreviewTail = 292;  // after refdimension

// Edges, not sizes: a box from 100 to 130 is 30 wide. The angles follow the raw record's order of
// pitch, roll, pose.
struct RawFace {
    int32_t left, top, right, bottom;
    int32_t pitch, roll, pose;
};

// Position and size after scaling, with the angles in the order of faceroi, which differs from
// RawFace: raw {1, 2, 3} is expected here as {2, 3, 1}.
struct Box {
    float left, top, width, height;
    int32_t roll, pose, pitch;
};

struct RawCase {
    const char* name;
    int32_t count;
    std::vector<RawFace> slots;  // raw slots from 0
    uint32_t refWidth, refHeight;
    // Kept apart from expected.size(), because the node passes odd counts through: 12 stays 12
    // with ten boxes, and -3 stays -3 with none.
    int32_t faceNum;
    std::vector<Box> expected;  // faceroi from 0; the rest stays zero
    // Whether a log line mentioning the reference size is expected, as it is when either side of
    // it is zero.
    bool refWarning;
};

// Makes gtest print a case by its name instead of dumping its bytes. It has to sit in the
// namespace of RawCase to be found.
std::ostream& operator<<(std::ostream& os, const RawCase& c) { return os << c.name; }

RawFaceRecord rawRecord(const RawCase& c) {
    RawFaceRecord r;
    r.count = c.count;
    // Fills every given slot whatever the count says, so a case can place a face beyond the count.
    // The table must not give more slots than the record's ten.
    for (size_t i = 0; i < c.slots.size(); ++i) {
        const RawFace& f = c.slots[i];
        r.rect[i] = {f.left, f.top, f.right, f.bottom};
        r.angle[i] = {f.pitch, f.roll, f.pose};
    }
    r.refWidth = c.refWidth;
    r.refHeight = c.refHeight;
    // Bytes the node never reads.
    memset(r.reserved288, 0x5A, sizeof(r.reserved288));
    // Nonzero filler, so a byte that strayed from here into the node's records would show up in
    // the zero checks.
    r.reserved4 = 0x5A5A5A5A;
    return r;
}

// Sets the image size by hand, because these tests call GetFaceFeatureParams without a request
// that would carry an image. The boxes are scaled to this size.
std::unique_ptr<SkinBeautifierPreviewPlugin> nodeWithImage(uint32_t cameraId, uint32_t operationMode) {
    auto node = makeNode(cameraId, operationMode);
    Peer::format(*node).width = kImageWidth;
    Peer::format(*node).height = kImageHeight;
    return node;
}

// Compares bytes rather than values, so a float of -0.0 would not pass as zero.
bool allZero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::all_of(b, b + n, [](uint8_t v) { return v == 0; });
}

// Ten faces of growing size: the sort reverses them.
std::vector<RawFace> growingFaces() {
    std::vector<RawFace> v;
    // Face i starts at (i, 2i) and has sides of 10(i + 1), so face 9 goes from (9, 18) to (109,
    // 118). The angles differ per face, which shows whether they move along with their box.
    for (int i = 0; i < 10; ++i) v.push_back({i, 2 * i, i + 10 * (i + 1), 2 * i + 10 * (i + 1), i, 10 + i, 20 + i});
    return v;
}

std::vector<Box> growingFacesSorted() {
    std::vector<Box> v;
    // Runs from the largest face down, with coordinates times 3. The first box comes from face 9:
    // left 27, top 54, sides 300, roll 19, pose 29, pitch 9.
    for (int i = 9; i >= 0; --i) {
        const float size = 30.0f * static_cast<float>(i + 1);
        v.push_back({3.0f * i, 6.0f * i, size, size, 10 + i, 20 + i, i});
    }
    return v;
}

class RawFaceTest : public BeautyTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawFaceTest, RearFacesFromTheRawRecord) {
    const RawCase& c = GetParam();
    auto node = nodeWithImage(kRear, 0x8001);
    RawFaceRecord raw = rawRecord(c);
    node->GetFaceFeatureParams(MetaBuilder().bytes(kRawTag, &raw, sizeof(raw)));

    const QvFDPreviewBeautyParam& p = Peer::faces(*node);
    EXPECT_EQ(p.faceNum, c.faceNum);
    // The boxes are now in image coordinates, so the reference size must be the image's. This
    // holds for the cases without boxes too.
    EXPECT_EQ(p.refdimension.width, static_cast<int32_t>(kImageWidth));
    EXPECT_EQ(p.refdimension.height, static_cast<int32_t>(kImageHeight));
    for (size_t i = 0; i < kMaxPreviewFaceRois; ++i) {
        SCOPED_TRACE(i);
        const faceroi& f = p.faceroi[i];
        // Slots past the expected boxes must be zero, which catches a face copied from beyond the
        // count.
        if (i < c.expected.size()) {
            const Box& e = c.expected[i];
            EXPECT_FLOAT_EQ(f.left, e.left);
            EXPECT_FLOAT_EQ(f.top, e.top);
            EXPECT_FLOAT_EQ(f.width, e.width);
            EXPECT_FLOAT_EQ(f.height, e.height);
            EXPECT_EQ(f.rollangle, e.roll);
            EXPECT_EQ(f.pose, e.pose);
            EXPECT_EQ(f.pitch, e.pitch);
        } else {
            EXPECT_TRUE(allZero(&f, sizeof(f)));
        }
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    // Nothing past the reference size may be written on the rear path.
    EXPECT_TRUE(allZero(bytes + kPreviewTail, sizeof(p) - kPreviewTail));
    EXPECT_TRUE(allZero(&Peer::faceAlign(*node), sizeof(QvFDJYFaceAlignBeautyParam)));
    // Logged in every case, even with a zero reference size: the tag itself was found and was long
    // enough.
    EXPECT_EQ(countLine('I', "Get velora.fd.qvfdrawsnapshotparam success."), 1u);
    EXPECT_EQ(anyLineContains("reference size"), c.refWarning);
}

// LargestFirst has raw areas of 100, 900 and 400, so slot 1 comes first, then 2, then 0. Its box
// {100, 50, 130, 80} times 3 gives left 300, top 150 and sides of 90.
INSTANTIATE_TEST_SUITE_P(
    Table, RawFaceTest,
    ::testing::Values(
        RawCase{"LargestFirst",
                3,
                {{0, 0, 10, 10, 1, 2, 3}, {100, 50, 130, 80, 4, 5, 6}, {200, 10, 220, 30, 7, 8, 9}},
                640,
                480,
                3,
                {{300, 150, 90, 90, 5, 6, 4}, {600, 30, 60, 60, 8, 9, 7}, {0, 0, 30, 30, 2, 3, 1}},
                false},
        // Reference 640 x 480 on a 1920 x 1440 image: everything times three.
        RawCase{"ScaledByThree", 1, {{10, 20, 110, 70, 0, 0, 0}}, 640, 480, 1, {{30, 60, 300, 150, 0, 0, 0}}, false},
        // Width and height scale on their own.
        RawCase{"ScaledPerAxis", 1, {{10, 20, 110, 70, 0, 0, 0}}, 1920, 480, 1, {{10, 60, 100, 150, 0, 0, 0}}, false},
        // The bigger face in slot 1 is beyond the count.
        RawCase{"CountOne",
                1,
                {{4, 4, 14, 14, 1, 1, 1}, {0, 0, 50, 50, 2, 2, 2}},
                640,
                480,
                1,
                {{12, 12, 30, 30, 1, 1, 1}},
                false},
        RawCase{"CountZero", 0, {{4, 4, 14, 14, 1, 1, 1}}, 640, 480, 0, {}, false},
        RawCase{"NegativeCount", -3, {{4, 4, 14, 14, 1, 1, 1}}, 640, 480, -3, {}, false},
        // Twelve counted, ten slots: ten filled, sorted and scaled.
        RawCase{"CountTwelve", 12, growingFaces(), 640, 480, 12, growingFacesSorted(), false},
        // No reference size: no boxes at all instead of infinite ones.
        RawCase{"ZeroReferenceWidth", 2, {{0, 0, 10, 10, 0, 0, 0}, {5, 5, 9, 9, 0, 0, 0}}, 0, 480, 0, {}, true},
        RawCase{"ZeroReferenceHeight", 1, {{0, 0, 10, 10, 0, 0, 0}}, 640, 0, 0, {}, true}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return std::string(info.param.name); });

using FaceTest = BeautyTest;

// The count claims 12 faces but the array holds ten. A sort that went by the count would read and
// swap bytes behind the array, where the guard lies.
TEST_F(FaceTest, SortStaysWithinTheTenFaces) {
    QvFDPreviewBeautyParam p;
    p.faceNum = 12;
    for (int i = 0; i < kMaxPreviewFaceRois; ++i) {
        // Areas run from 1 to 10 and pose holds the starting slot, so after the sort slot 0 must
        // hold pose 9 and slot 9 pose 0.
        p.faceroi[i].width = static_cast<float>(i + 1);
        p.faceroi[i].height = 1.0f;
        p.faceroi[i].pose = i;
    }
    // A guard pattern over everything past the tenth face.
    auto* bytes = reinterpret_cast<uint8_t*>(&p);
    // The reference size follows directly after the tenth box, so the guard starts at the first
    // byte an overrun would hit.
    const size_t guardFrom = offsetof(QvFDPreviewBeautyParam, refdimension);
    memset(bytes + guardFrom, 0xA5, sizeof(p) - guardFrom);

    auto node = makeNode(kRear, 0x8001);
    node->sortFaceParam(p);
    // The sort limits its own range and leaves the count as it was.
    EXPECT_EQ(p.faceNum, 12);
    for (int i = 0; i < kMaxPreviewFaceRois; ++i) EXPECT_EQ(p.faceroi[i].pose, 9 - i) << i;
    EXPECT_TRUE(std::all_of(bytes + guardFrom, bytes + sizeof(p), [](uint8_t b) { return b == 0xA5; }));
}

// Slot 1 has an area of 25 against 1 in slot 0, so a sort that ignored the count of 1 would swap
// them.
TEST_F(FaceTest, SortLeavesFewerThanTwoFacesAlone) {
    auto node = makeNode(kRear, 0x8001);
    QvFDPreviewBeautyParam p;
    p.faceNum = 1;
    p.faceroi[0].width = p.faceroi[0].height = 1.0f;
    p.faceroi[1].width = p.faceroi[1].height = 5.0f;  // beyond the count
    node->sortFaceParam(p);
    EXPECT_FLOAT_EQ(p.faceroi[0].width, 1.0f);
    EXPECT_FLOAT_EQ(p.faceroi[1].width, 5.0f);
}

// Byte patterns for the two front records, the faces out of area order.
struct FrontTags {
    QvFDJYFaceAlignBeautyParam align;
    QvFDPreviewBeautyParam preview;
    // Each record is filled with its pattern first and the meaningful fields are set over it. The
    // two patterns use different steps, so a mixed-up copy would not match.
    FrontTags() {
        auto* a = reinterpret_cast<uint8_t*>(&align);
        for (size_t i = 0; i < sizeof(align); ++i) a[i] = static_cast<uint8_t>(i * 7 + 3);
        align.faceNum = 2;
        auto* p = reinterpret_cast<uint8_t*>(&preview);
        for (size_t i = 0; i < sizeof(preview); ++i) p[i] = static_cast<uint8_t>(i * 13 + 1);
        preview.faceNum = 3;
        for (int i = 0; i < 3; ++i) {
            // Areas of 25, 100 and 225 in rising order: a largest-first sort would reverse them,
            // so the byte comparison also proves that none took place.
            preview.faceroi[i] = faceroi{10.0f, 20.0f, 5.0f * (i + 1), 5.0f * (i + 1), i, i, i};
        }
        // Differs from the 1920 x 1440 image, so scaling would change the boxes and this field.
        preview.refdimension = {640, 480};
    }
};

struct FrontCase {
    uint32_t cameraId;
    uint32_t operationMode;
};

class FrontFaceTest : public BeautyTest, public ::testing::WithParamInterface<FrontCase> {};

TEST_P(FrontFaceTest, RecordsAreCopiedByteForByte) {
    auto node = nodeWithImage(GetParam().cameraId, GetParam().operationMode);
    FrontTags tags;
    RawFaceRecord raw;
    // A raw record is present as well, so the node has the chance to use it and must not.
    raw.count = 1;
    // Placed after the node's creation and just before the call whose lookups are counted.
    MetaTagWrapper::resetTestOverrides();
    node->GetFaceFeatureParams(MetaBuilder()
                                   .bytes(kAlignTag, &tags.align, sizeof(tags.align))
                                   .bytes(kPreviewTag, &tags.preview, sizeof(tags.preview))
                                   .bytes(kRawTag, &raw, sizeof(raw)));
    // Neither sorted nor scaled.
    EXPECT_EQ(memcmp(&Peer::faceAlign(*node), &tags.align, sizeof(tags.align)), 0);
    EXPECT_EQ(memcmp(&Peer::faces(*node), &tags.preview, sizeof(tags.preview)), 0);
    // On this path the raw tag is not even looked up.
    EXPECT_EQ(MetaTagWrapper::lookupCount(VELORA_FD_QVFDRAWSNAPSHOTPARAM), 0);
    EXPECT_EQ(countLine('I', "Get velora.fd.qvfdjyfacealignbeautyparam success, faceNum:2"), 1u);
    EXPECT_EQ(countLine('I', "Get velora.fd.qvfdpreviewbeautyparam success, faceNum:3"), 1u);
}

// The front camera, and the rear camera in video.
INSTANTIATE_TEST_SUITE_P(Table, FrontFaceTest, ::testing::Values(FrontCase{kFront, 0x8001}, FrontCase{kRear, 0x8019}));

// A tag shorter than its record, or missing, reads as absent.
struct MissingCase {
    const char* name;
    uint32_t cameraId;
    const char* tag;
    // Bytes of the record that are sent; the short cases stay below the record's size.
    size_t size;  // 0: the tag is not there
    const char* warning;
};

std::ostream& operator<<(std::ostream& os, const MissingCase& c) { return os << c.name; }

class MissingFaceTest : public BeautyTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFaceTest, ReadsAsAbsentWithTheTagsWarning) {
    const MissingCase& c = GetParam();
    auto node = nodeWithImage(c.cameraId, 0x8001);
    FrontTags tags;
    RawFaceRecord raw;
    raw.count = 1;
    raw.rect[0] = {0, 0, 10, 10};
    raw.refWidth = 640;
    raw.refHeight = 480;
    // The two pointers in each inner brace are begin and end, so every vector holds a byte copy of
    // the whole record.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> all = {
        {kAlignTag, {reinterpret_cast<uint8_t*>(&tags.align), reinterpret_cast<uint8_t*>(&tags.align + 1)}},
        {kPreviewTag, {reinterpret_cast<uint8_t*>(&tags.preview), reinterpret_cast<uint8_t*>(&tags.preview + 1)}},
        {kRawTag, {reinterpret_cast<uint8_t*>(&raw), reinterpret_cast<uint8_t*>(&raw + 1)}}};
    MetaBuilder md;
    for (const auto& [name, data] : all) {
        // The other two tags go in complete, so what is missing in the result can be put down to
        // the tag under test.
        if (strcmp(name, c.tag) != 0) {
            md.bytes(name, data.data(), data.size());
        } else if (c.size > 0) {
            md.bytes(name, data.data(), c.size);
        }
    }
    node->GetFaceFeatureParams(md);

    EXPECT_EQ(countLine('W', c.warning), 1u);
    const bool frontPath = c.cameraId == kFront;
    const bool alignMissing = strcmp(c.tag, kAlignTag) == 0;
    const bool previewMissing = strcmp(c.tag, kPreviewTag) == 0;
    // The front records are independent: when one is missing it reads as zero, and the other is
    // still copied in full.
    if (frontPath) {
        EXPECT_TRUE(alignMissing ? allZero(&Peer::faceAlign(*node), sizeof(tags.align))
                                 : memcmp(&Peer::faceAlign(*node), &tags.align, sizeof(tags.align)) == 0);
        EXPECT_TRUE(previewMissing ? allZero(&Peer::faces(*node), sizeof(tags.preview))
                                   : memcmp(&Peer::faces(*node), &tags.preview, sizeof(tags.preview)) == 0);
    } else {
        // Both front tags are present in full here, yet the rear path does not fall back to them.
        EXPECT_TRUE(allZero(&Peer::faces(*node), sizeof(tags.preview)));
        EXPECT_TRUE(allZero(&Peer::faceAlign(*node), sizeof(tags.align)));
    }
}

// The short cases lack a single byte, which pins the limit: a record counts only when it is
// complete.
INSTANTIATE_TEST_SUITE_P(
    Table, MissingFaceTest,
    ::testing::Values(
        MissingCase{"FrontAlignAbsent", kFront, kAlignTag, 0, "Get velora.fd.qvfdjyfacealignbeautyparam failed!"},
        MissingCase{"FrontAlignShort", kFront, kAlignTag, sizeof(QvFDJYFaceAlignBeautyParam) - 1,
                    "Get velora.fd.qvfdjyfacealignbeautyparam failed!"},
        MissingCase{"FrontPreviewAbsent", kFront, kPreviewTag, 0, "Get velora.fd.qvfdpreviewbeautyparam failed!"},
        MissingCase{"FrontPreviewShort", kFront, kPreviewTag, sizeof(QvFDPreviewBeautyParam) - 1,
                    "Get velora.fd.qvfdpreviewbeautyparam failed!"},
        MissingCase{"RearRawAbsent", kRear, kRawTag, 0, "Get velora.fd.qvfdrawsnapshotparam failed!"},
        MissingCase{"RearRawShort", kRear, kRawTag, sizeof(RawFaceRecord) - 1,
                    "Get velora.fd.qvfdrawsnapshotparam failed!"},
        // Enough for the count the enable decision reads, not for the faces.
        MissingCase{"RearRawCountOnly", kRear, kRawTag, sizeof(int32_t), "Get velora.fd.qvfdrawsnapshotparam failed!"}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

TEST_F(FaceTest, UnknownRawIndexReadsAsAbsent) {
    auto node = nodeWithImage(kRear, 0x8001);
    // A leftover value, so the zero check proves that the node clears the record instead of
    // finding it still fresh.
    Peer::faces(*node).faceNum = 4;  // the last frame's
    MetaTagWrapper::setUnknownForTest(VELORA_FD_QVFDRAWSNAPSHOTPARAM, true);
    // The tag is really there with two faces; it reads as absent just because its index is marked
    // unknown.
    node->GetFaceFeatureParams(MetaBuilder().rawFaces(2));
    EXPECT_TRUE(allZero(&Peer::faces(*node), sizeof(QvFDPreviewBeautyParam)));
    EXPECT_EQ(countLine('W', "Get velora.fd.qvfdrawsnapshotparam failed!"), 1u);
}

}  // namespace
