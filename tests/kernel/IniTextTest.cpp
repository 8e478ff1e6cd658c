// The in-memory INI document that the profile functions and the other stand-ins share.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/IniText.h"

namespace {

using kernel::IniDocument;

TEST(IniText, RoundTripsAnyBytes) {
    const std::string texts[] = {"",
                                 "\n",
                                 "\r\n\r\n",
                                 "a",
                                 "[S]\r\nk=v\n\rx",
                                 std::string("\0\xff\r", 3),
                                 "[unclosed\n=novalue\n   \n"};
    for (const std::string& t : texts) EXPECT_EQ(IniDocument::parse(t).text(), t);
}

TEST(IniText, ListsSectionsOnceAndEntriesInOrder) {
    const auto doc = IniDocument::parse("[B]\nx=1\n; c\nother\ny = \"2\"\n[A]\n[b]\nz=3\n");
    EXPECT_EQ(doc.sectionNames(), (std::vector<std::string>{"B", "A"}));
    const auto e = doc.entries("b");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], (std::pair<std::string, std::string>{"x", "1"}));
    EXPECT_EQ(e[1], (std::pair<std::string, std::string>{"y", "2"}));
    EXPECT_EQ(doc.rawValue("B", "y"), "\"2\"");
    EXPECT_FALSE(doc.value("B", "z").has_value());
}

TEST(IniText, EditsKeepOtherLines) {
    auto doc = IniDocument::parse("[S]\r\na=1\r\n[T]\r\nb=2");
    doc.setValue("T", "c", "3");
    doc.setValue("S", "a", "x");
    doc.setValue("U", "d", "4");
    EXPECT_EQ(doc.text(), "[S]\r\na=x\r\n[T]\r\nb=2\r\nc=3\r\n\r\n[U]\r\nd=4\r\n");
    EXPECT_TRUE(doc.removeSection("t"));
    EXPECT_TRUE(doc.removeKey("U", "D"));
    EXPECT_FALSE(doc.removeKey("U", "D"));
    EXPECT_EQ(doc.text(), "[S]\r\na=x\r\n[U]\r\n");
}

}  // namespace
