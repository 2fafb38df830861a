// The program's resources, read from its file by Windows' own resource functions: what Explorer
// and the taskbar see.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "SourceFile.h"

namespace {

constexpr const wchar_t* Program = DORNVEX_PROGRAM;
constexpr const wchar_t* CommandLineProgram = DORNVEX_CLI_PROGRAM;

// Each test gets the window program's file mapped afresh as FModule, and TearDown unmaps it.
class PeResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // These flags map the file for reading resources without running its code or loading the
    // libraries it imports.
    FModule =
        LoadLibraryExW(Program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(FModule, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp fails, so the handle can be null here.
    if (FModule) FreeLibrary(FModule);
  }

  // Returns a copy, because the locked resource memory belongs to the module. A resource that is
  // not found gives an empty vector, so callers check for emptiness or compare contents.
  std::vector<std::uint8_t> TBytes(const wchar_t* name, const wchar_t* type) const {
    HRSRC found = FindResourceW(FModule, name, type);
    if (!found) return {};
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(FModule, found)));
    return {data, data + SizeofResource(FModule, found)};
  }

  HMODULE FModule = nullptr;
};

// Types may be small integers carried in the pointer, not text, so they are kept as numbers and
// not dereferenced. Returning TRUE continues the enumeration.
BOOL CALLBACK CollectType(HMODULE, LPWSTR type, LONG_PTR types) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(types)->push_back(reinterpret_cast<ULONG_PTR>(type));
  return TRUE;
}

// Without a manifest the system draws the controls in the classic, unthemed style.
TEST_F(PeResources, HaveNoManifest) {
  std::vector<ULONG_PTR> types;
  ASSERT_TRUE(EnumResourceTypesW(FModule, CollectType, reinterpret_cast<LONG_PTR>(&types)));
  // An empty list would let the loop below pass without checking anything.
  EXPECT_FALSE(types.empty());
  for (const ULONG_PTR type : types) {
    EXPECT_NE(type, reinterpret_cast<ULONG_PTR>(RT_MANIFEST));
  }
}

TEST_F(PeResources, HaveTheIconGroupMainIconInWindowsSizes) {
  const std::vector<std::uint8_t> group = TBytes(L"MAINICON", RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  // A group resource is a 6-byte header, with the count at byte 4, followed by 14-byte entries:
  // five images make 6 + 14 * 5 = 76 bytes.
  const int count = group[4] | group[5] << 8;
  ASSERT_EQ(count, 5);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* entry = &group[6 + 14 * i];
    // The width is one byte, so 256 does not fit and is stored as 0.
    sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
    EXPECT_EQ(entry[6] | entry[7] << 8, 32) << "bits per pixel of image " << i;
    // Where an icon file's entry holds a data offset, a group resource's entry holds the number of
    // a separate RT_ICON resource, at bytes 12 and 13.
    const std::vector<std::uint8_t> image =
        TBytes(MAKEINTRESOURCEW(entry[12] | entry[13] << 8), RT_ICON);
    ASSERT_FALSE(image.empty());
    const bool png = image.size() > 4 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N';
    EXPECT_EQ(png, sizes.back() == 256) << "only the largest image is PNG-compressed";
  }
  EXPECT_EQ(sizes, (std::vector<int>{256, 48, 32, 24, 16}));

  // The system makes the window's big and small icons from it.
  for (const int size : {32, 16}) {
    HANDLE icon = LoadImageW(FModule, L"MAINICON", IMAGE_ICON, size, size, 0);
    EXPECT_NE(icon, nullptr) << size;
    // Loaded without LR_SHARED, the icon belongs to the caller and must be destroyed.
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
}

TEST_F(PeResources, CarryTheMainFormsDescription) {
  EXPECT_EQ(TBytes(L"TFORM1", RT_RCDATA), ReadSourceFile("app/Unit1.dfm"));
}

// A value of the version resource's US English string table, "" when there is none.
std::wstring VersionValue(const wchar_t* program, const std::wstring& key) {
  const DWORD size = GetFileVersionInfoSizeW(program, nullptr);
  if (size == 0) return {};
  std::vector<std::uint8_t> info(size);
  if (!GetFileVersionInfoW(program, 0, size, info.data())) return {};
  wchar_t* value = nullptr;
  UINT length = 0;
  // The value found points into info, so it must be copied into the returned string before info
  // goes away. In the path, 0409 is US English and 04B0 is the Unicode code page, 1200.
  if (!VerQueryValueW(info.data(), (L"\\StringFileInfo\\040904B0\\" + key).c_str(),
                      reinterpret_cast<void**>(&value), &length)) {
    return {};
  }
  return value;
}

// What Explorer's Details tab shows, for the window program and the command-line one alike.
TEST(PeVersion, NamesTheProductItsMakerAndTheCopyright) {
  const std::pair<const wchar_t*, const wchar_t*> expected[] = {
      {L"ProductName", L"Dornvex"},
      {L"CompanyName", L"The Dornvex developers"},
      {L"LegalCopyright", L"Copyright (c) 2026 The Dornvex developers, MIT License"},
  };
  for (const wchar_t* program : {Program, CommandLineProgram}) {
    for (const auto& [key, value] : expected) {
      EXPECT_EQ(VersionValue(program, key), value) << key;
    }
  }
}

TEST(PeVersion, CommandLineProgramCarriesTheIcon) {
  HMODULE module = LoadLibraryExW(CommandLineProgram, nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << GetLastError();
  // Not an ASSERT, which would leave the test before the module is freed.
  EXPECT_NE(FindResourceW(module, L"MAINICON", RT_GROUP_ICON), nullptr);
  FreeLibrary(module);
}

}  // namespace
