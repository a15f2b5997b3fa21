/*
 * Checks in two tables how a grid cell's value becomes text through FormatCell and how typed text
 * becomes a value through ParseCell, both under the column's number format. The fixture sets the
 * default locale to US English, because expected texts such as 3/5/24 2:07:09 PM depend on it.
 * Text that does not suit the format is expected back unchanged, not as an error.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "platform/toolkit/GridFormat.h"

namespace {

using platform::DateTime;
using platform::GridColumn;
using platform::Variant;

class GridFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  // The default locale holds for the whole process, so it is set back for tests that run later.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

GridColumn WithFormat(const char* format) {
  GridColumn column;
  column.numberFormat = format;
  return column;
}

TEST_F(GridFormatTest, CellTexts) {
  struct Case {
    Variant value;
    const char* format;
    const char* text;
  };
  // A time of midnight is left out, giving 3/5/24, but one second later shows as 12:00:01 AM. The
  // date 1899-12-30, day zero of Automation dates, is left out too, which leaves 10:30:00 AM.
  const Case cases[] = {
      {Variant(), "", ""},
      {Variant(), "Yes/No", ""},
      {Variant(), "General Date", ""},
      {Variant(true), "Yes/No", "Yes"},
      {Variant(false), "Yes/No", "No"},
      {Variant(std::int32_t{-1}), "Yes/No", "Yes"},
      {Variant(std::int16_t{0}), "Yes/No", "No"},
      {Variant(true), "", "True"},
      {Variant(std::int32_t{42}), "", "42"},
      {Variant("text "), "", "text "},
      {Variant("maybe"), "Yes/No", "maybe"},
      {Variant(DateTime{2024, 3, 5, 14, 7, 9}), "General Date", "3/5/24 2:07:09 PM"},
      {Variant(DateTime{2024, 3, 5, 0, 0, 0}), "General Date", "3/5/24"},
      {Variant(DateTime{2024, 12, 31, 0, 0, 1}), "General Date", "12/31/24 12:00:01 AM"},
      {Variant(DateTime{1899, 12, 30, 10, 30, 0}), "General Date", "10:30:00 AM"},
      {Variant(DateTime{2024, 3, 5, 0, 0, 0}), "", "3/5/24"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::FormatCell(c.value, WithFormat(c.format)), c.text)
        << "format \"" << c.format << "\", expected \"" << c.text << "\"";
  }
}

TEST_F(GridFormatTest, TypedTexts) {
  struct Case {
    const char* text;
    const char* format;
    Variant value;
  };
  // Empty input gives an empty Variant, not an empty string. Under Yes/No, case and surrounding
  // blanks do not count: " no " is false and "TRUE" is true.
  const Case cases[] = {
      {"", "", Variant()},
      {"", "Yes/No", Variant()},
      {"abc", "", Variant("abc")},
      {"Yes", "Yes/No", Variant(true)},
      {" no ", "Yes/No", Variant(false)},
      {"TRUE", "Yes/No", Variant(true)},
      {"-1", "Yes/No", Variant(true)},
      {"0", "Yes/No", Variant(false)},
      {"perhaps", "Yes/No", Variant("perhaps")},
      {"3/5/24 2:07:09 PM", "General Date", Variant(DateTime{2024, 3, 5, 14, 7, 9})},
      {"3/5/24", "General Date", Variant(DateTime{2024, 3, 5, 0, 0, 0})},
      {"soon", "General Date", Variant("soon")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ParseCell(c.text, WithFormat(c.format)), c.value)
        << "\"" << c.text << "\" under \"" << c.format << "\"";
  }
}

}  // namespace
