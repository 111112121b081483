// The resources of wayfold.exe and wayfold-convert.exe, read back from the built program with the Win32 resource and
// version functions: the dialog template byte for byte, the icon groups and images, the
// version record, the language of every resource, and the application manifest of both
// programs.
#include <windows.h>

#include <gtest/gtest.h>

#include "version.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The built program, as a Windows path (CMake gives a Linux one; Wine's Z: is the root).
std::string ProgramPath() {
    std::string path = WAYFOLD_EXE;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    return path;
}

std::string ConverterPath() {
    std::string path = WAYFOLD_CONVERT;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    return path;
}

class ResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "cannot load " << ProgramPath() << ": error " << GetLastError();
    }
    static void TearDownTestSuite() {
        if (module) FreeLibrary(module);
        module = nullptr;
    }

    // The bytes of one resource with the neutral language; empty when there is none.
    static Bytes Resource(int type, int id) {
        HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(type), MAKEINTRESOURCEA(id),
                                      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
        return Bytes(data, data + SizeofResource(module, found));
    }

    static HMODULE module;
};

HMODULE ResourcesTest::module = nullptr;

// Builds expected resource bytes: little-endian numbers, UTF-16 texts, DWORD alignment.
class Writer {
public:
    Writer& Word(std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        return *this;
    }
    Writer& Dword(std::uint32_t value) { return Word(static_cast<std::uint16_t>(value)).Word(static_cast<std::uint16_t>(value >> 16)); }
    Writer& Text(const char* text) {  // with its terminating zero
        for (const char* c = text; *c; ++c) Word(static_cast<std::uint8_t>(*c));
        return Word(0);
    }
    Writer& Align() {
        while (bytes.size() % 4) bytes.push_back(0);
        return *this;
    }
    Bytes bytes;
};

// The style words below, written out as Windows stores them, are the ones the names say.
static_assert(0x80C000C0 == (WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT), "dialog style");
static_assert(0x50010001 == (WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON), "default push button");
static_assert(0x50010000 == (WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON), "push button");
static_assert(0x50000001 == (WS_CHILD | WS_VISIBLE | SS_CENTER), "centred static text");

TEST_F(ResourcesTest, DialogTemplateIsExactlyTheConverterDialog) {
    Writer expected;
    expected.Dword(0x80C000C0)  // WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
        .Dword(0)               // extended style
        .Word(3)                // controls
        .Word(6).Word(15).Word(200).Word(111)
        .Word(0)                // no menu
        .Word(0)                // the default dialog class
        .Text("wayfold")
        .Word(8).Text("MS Sans Serif");
    struct Control {
        std::uint32_t style;
        std::uint16_t x, y, cx, cy, id, classOrdinal;
        const char* text;
    } controls[] = {
        {0x50010001, 60, 8, 80, 14, 1, 0x0080, "Convert GPX File"},
        {0x50010000, 76, 88, 48, 14, 2, 0x0080, "Exit"},
        {0x50000001, 10, 30, 180, 50, 101, 0x0082, "Click the \"Convert\" button to begin"},
    };
    for (const Control& c : controls) {
        expected.Align().Dword(c.style).Dword(0).Word(c.x).Word(c.y).Word(c.cx).Word(c.cy).Word(c.id);
        expected.Word(0xFFFF).Word(c.classOrdinal).Text(c.text).Word(0);  // no creation data
    }
    Bytes actual = Resource(5, 2000);
    // windres pads the resource to a multiple of four bytes.
    Bytes padded = expected.Align().bytes;
    EXPECT_EQ(actual, padded);
}

// One image of an icon group: its directory entry and what its bitmap header must say.
struct IconImage {
    std::uint8_t width, height, colourCount, reserved;
    std::uint16_t planes, bitCount;
    std::uint32_t bytes;
    std::uint16_t id;
};

void ExpectIconGroup(const Bytes& group, const std::vector<IconImage>& images) {
    Writer expected;
    expected.Word(0).Word(1).Word(static_cast<std::uint16_t>(images.size()));
    for (const IconImage& i : images) {
        expected.Word(static_cast<std::uint16_t>(i.width | i.height << 8))
            .Word(static_cast<std::uint16_t>(i.colourCount | i.reserved << 8))
            .Word(i.planes).Word(i.bitCount).Dword(i.bytes).Word(i.id);
    }
    EXPECT_EQ(group, expected.bytes);
}

TEST_F(ResourcesTest, IconGroupsAndTheirImages) {
    const std::vector<IconImage> frame = {{32, 32, 0, 1, 1, 8, 2216, 4}};
    const std::vector<IconImage> classic = {
        {32, 32, 16, 0, 1, 4, 744, 1},
        {32, 32, 2, 0, 1, 1, 304, 2},
        {16, 16, 16, 0, 1, 4, 296, 3},
    };
    ExpectIconGroup(Resource(14, 1), frame);
    ExpectIconGroup(Resource(14, 1001), classic);

    for (const std::vector<IconImage>* group : {&frame, &classic}) {
        for (const IconImage& i : *group) {
            SCOPED_TRACE("icon image " + std::to_string(i.id));
            Bytes image = Resource(3, i.id);
            ASSERT_EQ(image.size(), i.bytes);
            BITMAPINFOHEADER header;
            std::memcpy(&header, image.data(), sizeof header);
            EXPECT_EQ(header.biSize, 40u);
            EXPECT_EQ(header.biWidth, i.width);
            EXPECT_EQ(header.biHeight, 2 * i.height);  // colour pixels and mask
            EXPECT_EQ(header.biPlanes, 1);
            EXPECT_EQ(header.biBitCount, i.bitCount);
            EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
            // Header, colour table, colour rows and mask rows, each row a multiple of 4 bytes.
            std::uint32_t colours = i.bitCount == 8 ? 256 : i.bitCount == 4 ? 16 : 2;
            std::uint32_t colourRow = (i.width * i.bitCount + 31u) / 32u * 4u;
            std::uint32_t maskRow = (i.width + 31u) / 32u * 4u;
            EXPECT_EQ(40 + 4 * colours + i.height * (colourRow + maskRow), i.bytes);
        }
    }
}

// The children of one node of a version resource: key, value bytes, wValueLength, wType.
struct VersionNode {
    std::string key;
    Bytes value;
    std::uint16_t valueLength, type;
    std::vector<VersionNode> children;
};

VersionNode ParseVersionNode(const Bytes& data, std::size_t at) {
    auto word = [&](std::size_t p) { return static_cast<std::uint16_t>(data.at(p) | data.at(p + 1) << 8); };
    VersionNode node;
    std::uint16_t length = word(at);
    node.valueLength = word(at + 2);
    node.type = word(at + 4);
    std::size_t p = at + 6;
    for (; word(p) != 0; p += 2) node.key += static_cast<char>(word(p));
    p = (p + 2 + 3) & ~std::size_t(3);
    std::size_t valueBytes = node.type == 1 ? 2u * node.valueLength : node.valueLength;
    node.value.assign(data.begin() + static_cast<std::ptrdiff_t>(p), data.begin() + static_cast<std::ptrdiff_t>(p + valueBytes));
    p = (p + valueBytes + 3) & ~std::size_t(3);
    while (p < at + length) {
        node.children.push_back(ParseVersionNode(data, p));
        std::uint16_t childLength = word(p);
        p = (p + childLength + 3) & ~std::size_t(3);
    }
    return node;
}

std::string Utf16ToText(const Bytes& value) {
    std::string text;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) text += static_cast<char>(value[i] | value[i + 1] << 8);
    return text;
}

// A program's version record as GetFileVersionInfoA gives it, and its fixed part
// (nullptr when the record has none).
struct VersionInfo {
    std::vector<char> record;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
};
VersionInfo ReadVersionInfo(const std::string& path) {
    VersionInfo info;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return info;
    info.record.resize(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, info.record.data()) ||
        !VerQueryValueA(info.record.data(), "\\", reinterpret_cast<void**>(&info.fixed), &info.fixedLength)) {
        info.fixed = nullptr;
    }
    return info;
}

TEST_F(ResourcesTest, VersionRecordFixedPart) {
    VersionInfo version = ReadVersionInfo(ProgramPath());
    ASSERT_NE(version.fixed, nullptr);
    ASSERT_EQ(version.fixedLength, sizeof(VS_FIXEDFILEINFO));
    const VS_FIXEDFILEINFO* fixed = version.fixed;
    const std::vector<char>& info = version.record;
    UINT length = 0;
    EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    EXPECT_EQ(fixed->dwStrucVersion, static_cast<DWORD>(VS_FFI_STRUCVERSION));
    // 1.0.0.0 for a release; a snapshot, which every build but the tag's is, has its day as
    // the fourth number, so that it never passes for the release.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(WAYFOLD_VERSION_BUILD));
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, static_cast<DWORD>(WAYFOLD_VERSION_BUILD));
    EXPECT_EQ(fixed->dwFileFlagsMask, 0u);
    EXPECT_EQ(fixed->dwFileFlags, 0x3Fu);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS16));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);

    char* product = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\ProductName", reinterpret_cast<void**>(&product), &length));
    EXPECT_STREQ(product, "wayfold");
}

TEST_F(ResourcesTest, VersionRecordStringsInOrderWithTheirTerminators) {
    VersionNode root = ParseVersionNode(Resource(16, 1), 0);
    EXPECT_EQ(root.key, "VS_VERSION_INFO");
    ASSERT_EQ(root.children.size(), 2u);
    const VersionNode& stringInfo = root.children[0];
    const VersionNode& varInfo = root.children[1];
    EXPECT_EQ(stringInfo.key, "StringFileInfo");
    ASSERT_EQ(stringInfo.children.size(), 1u);
    const VersionNode& table = stringInfo.children[0];
    EXPECT_EQ(table.key, "040904E4");

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"CompanyName", "the wayfold authors"},
        {"FileDescription", "wayfold for Windows"},
        {"FileVersion", "1.0"},
        {"InternalName", "wayfold"},
        {"LegalCopyright", "Copyright (C) 2026 the wayfold authors"},
        {"LegalTrademarks", "Windows(TM) is a trademark of Microsoft Corporation"},
        {"OriginalFilename", "wayfold.exe"},
        {"ProductName", "wayfold"},
        {"ProductVersion", "1.0"},
    };
    ASSERT_EQ(table.children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const VersionNode& entry = table.children[i];
        EXPECT_EQ(entry.key, expected[i].first);
        EXPECT_EQ(entry.type, 1) << entry.key;
        // The value with exactly one terminating zero.
        EXPECT_EQ(Utf16ToText(entry.value), expected[i].second + std::string(1, '\0')) << entry.key;
        EXPECT_EQ(entry.valueLength, expected[i].second.size() + 1) << entry.key;
    }

    EXPECT_EQ(varInfo.key, "VarFileInfo");
    ASSERT_EQ(varInfo.children.size(), 1u);
    EXPECT_EQ(varInfo.children[0].key, "Translation");
    EXPECT_EQ(varInfo.children[0].value, (Bytes{0x09, 0x04, 0xE4, 0x04}));
}

// Every resource of the program, by type, id and language.
std::set<std::tuple<int, int, int>> gFound;

BOOL CALLBACK AddLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR) {
    gFound.insert({static_cast<int>(reinterpret_cast<ULONG_PTR>(type)),
                   static_cast<int>(reinterpret_cast<ULONG_PTR>(name)), language});
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR) {
    EXPECT_TRUE(IS_INTRESOURCE(name)) << "a resource with a name instead of an id";
    if (IS_INTRESOURCE(name)) EnumResourceLanguagesA(module, type, name, AddLanguage, 0);
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE module, LPSTR type, LONG_PTR) {
    EXPECT_TRUE(IS_INTRESOURCE(type)) << "a resource type with a name instead of an id";
    if (IS_INTRESOURCE(type)) EnumResourceNamesA(module, type, AddName, 0);
    return TRUE;
}

TEST_F(ResourcesTest, EveryResourceHasTheNeutralLanguageAndNothingElseIsThere) {
    gFound.clear();
    EnumResourceTypesA(module, AddType, 0);
    const std::set<std::tuple<int, int, int>> expected = {
        {3, 1, 0}, {3, 2, 0}, {3, 3, 0}, {3, 4, 0},  // icon images
        {5, 2000, 0},                                // IDD_CLIENT
        {14, 1, 0}, {14, 1001, 0},                   // icon groups
        {16, 1, 0},                                  // version record
        {24, 1, 0},                                  // application manifest
    };
    EXPECT_EQ(gFound, expected);
}

// The manifest of both programs: the same file, as Windows reads it before the program starts.
TEST(Manifest, BothProgramsCarryTheManifest) {
    const std::string programs[] = {ProgramPath(), ConverterPath()};
    std::string first;
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1),
                                      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
        std::string manifest;
        if (found) {
            const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
            manifest.assign(data, SizeofResource(module, found));
        }
        FreeLibrary(module);
        ASSERT_FALSE(manifest.empty());
        if (first.empty()) first = manifest;
        EXPECT_EQ(manifest, first) << "one manifest for both programs";
        for (const char* part : {
                 "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>",
                 "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                 "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
                 "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
                 "PerMonitor</dpiAwareness>",
                 "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                 "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                 "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
            EXPECT_NE(manifest.find(part), std::string::npos) << part;
        }
    }
}

// wayfold-convert.exe: its manifest, the program's icon and a version record from the one home
// of the version, nothing else.
TEST(Converter, HoldsItsIconVersionRecordAndManifestOnly) {
    HMODULE module = LoadLibraryExA(ConverterPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    gFound.clear();
    EnumResourceTypesA(module, AddType, 0);
    FreeLibrary(module);
    EXPECT_EQ(gFound, (std::set<std::tuple<int, int, int>>{{3, 1, 0}, {14, 1, 0}, {16, 1, 0}, {24, 1, 0}}));
}

TEST(Converter, VersionRecordShowsTheVersionProductAndCopyright) {
    VersionInfo version = ReadVersionInfo(ConverterPath());
    ASSERT_NE(version.fixed, nullptr);
    const VS_FIXEDFILEINFO* fixed = version.fixed;
    const std::vector<char>& info = version.record;
    UINT length = 0;
    const DWORD mostSignificant = WAYFOLD_VERSION_MAJOR << 16 | WAYFOLD_VERSION_MINOR;
    const DWORD leastSignificant = (WAYFOLD_VERSION_PATCH << 16) | WAYFOLD_VERSION_BUILD;
    EXPECT_EQ(fixed->dwFileVersionMS, mostSignificant);
    EXPECT_EQ(fixed->dwFileVersionLS, leastSignificant);
    EXPECT_EQ(fixed->dwProductVersionMS, mostSignificant);
    EXPECT_EQ(fixed->dwProductVersionLS, leastSignificant);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::pair<const char*, const char*> expected[] = {
        {"CompanyName", WAYFOLD_AUTHORS},
        {"FileDescription", "wayfold command-line converter"},
        {"FileVersion", WAYFOLD_VERSION_TEXT},
        {"LegalCopyright", WAYFOLD_COPYRIGHT},
        {"OriginalFilename", "wayfold-convert.exe"},
        {"ProductName", "wayfold"},
        {"ProductVersion", WAYFOLD_VERSION_TEXT},
    };
    for (const auto& [key, value] : expected) {
        std::string query = std::string("\\StringFileInfo\\040904B0\\") + key;
        char* text = nullptr;
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length)) << key;
        EXPECT_STREQ(text, value) << key;
    }
}

}  // namespace
