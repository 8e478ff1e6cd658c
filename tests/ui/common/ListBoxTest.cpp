// SPDX-License-Identifier: GPL-3.0-or-later
// The one list-box rule every command reads its lists by: a current item without a selection
// is no selected item (Qt keeps the current item when the user clears the selection), and a
// sorted insert puts a name where a sorted Windows list box does.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QLocale>
#include <functional>
#include <ostream>
#include <vector>

#include "ui/common/EntryName.h"
#include "ui/common/ListBox.h"

namespace {

struct SelectionCase {
    const char* name;
    std::function<void(QListWidget&)> arrange;  // on the items "a", "b", "c"
    int row;                                    // the selected row, or -1
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, ItemRowAndTextAgree) {
    QListWidget list;
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.addItems({"a", "b", "c"});
    GetParam().arrange(list);

    const int row = GetParam().row;
    EXPECT_EQ(ui::listIndex(&list), row);
    EXPECT_EQ(ui::selectedItem(&list), row < 0 ? nullptr : list.item(row));
    EXPECT_EQ(ui::listText(&list), row < 0 ? QString() : list.item(row)->text());
}

INSTANTIATE_TEST_SUITE_P(Cases, Selection,
                         ::testing::Values(SelectionCase{"NothingTouched", [](QListWidget&) {}, -1},
                                           SelectionCase{"CurrentSelected",
                                                         [](QListWidget& l) { l.setCurrentRow(1); },
                                                         1},
                                           SelectionCase{"CurrentWithItsSelectionCleared",
                                                         [](QListWidget& l) {
                                                             l.setCurrentRow(1);
                                                             l.clearSelection();
                                                         },
                                                         -1},
                                           SelectionCase{"SelectedButNotCurrent",
                                                         [](QListWidget& l) {
                                                             l.setCurrentRow(0);
                                                             l.clearSelection();
                                                             l.item(2)->setSelected(true);
                                                         },
                                                         2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddSorted, IgnoresLetterCaseAndGoesAfterEqualNames) {
    QListWidget list;
    for (const char* name : {"Work", "alpha ISP", "Zeta Net", "work", "Alpha ISP"})
        ui::addSorted(&list, QString::fromLatin1(name));
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
    EXPECT_EQ(texts, (QStringList{"alpha ISP", "Alpha ISP", "Work", "work", "Zeta Net"}));
}

// A sorted list orders by the user's locale: an accented first letter sorts beside its base
// letter in German (and in the C locale, where the user chose none), after Z in Swedish.
struct LocaleOrderCase {
    const char* name;
    QLocale locale;
    QStringList added;
    QStringList listed;
};

void PrintTo(const LocaleOrderCase& c, std::ostream* os) { *os << c.name; }

class LocaleOrder : public ::testing::TestWithParam<LocaleOrderCase> {
protected:
    ~LocaleOrder() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(LocaleOrder, SortsByTheUsersLocale) {
    QLocale::setDefault(GetParam().locale);
    QListWidget list;
    for (const QString& name : GetParam().added) ui::addSorted(&list, name);
    QStringList texts;
    for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
    EXPECT_EQ(texts, GetParam().listed);
}

// A whole phonebook at once lists exactly as adding its names in turn does, and each item
// returned is the one of its own text (names equal but for case keep their order).
TEST_P(LocaleOrder, AllAtOnceListsAsAddingInTurn) {
    QLocale::setDefault(GetParam().locale);
    std::vector<QString> added(GetParam().added.begin(), GetParam().added.end());
    for (const char* name : {"Work", "work", "WORK"}) added.push_back(QString::fromLatin1(name));
    QListWidget inTurn, atOnce;
    for (const QString& name : added) ui::addSorted(&inTurn, name);
    const std::vector<QListWidgetItem*> items = ui::addAllSorted(&atOnce, added);
    ASSERT_EQ(atOnce.count(), inTurn.count());
    for (int i = 0; i < atOnce.count(); ++i)
        EXPECT_EQ(atOnce.item(i)->text(), inTurn.item(i)->text()) << "row " << i;
    ASSERT_EQ(items.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(items[i]->text(), added[i]);
    // Work, work and WORK stand in the order they came.
    QStringList works;
    for (int i = 0; i < atOnce.count(); ++i)
        if (atOnce.item(i)->text().compare(QLatin1String("work"), Qt::CaseInsensitive) == 0)
            works << atOnce.item(i)->text();
    EXPECT_EQ(works, (QStringList{"Work", "work", "WORK"}));
}

const QStringList kAccented = {"Zeta Net", "Ärztenetz Köln", "alpha ISP", "Österreich Online",
                               "Beta",     "ärztenetz köln", "Ostwind"};

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleOrder,
    ::testing::Values(LocaleOrderCase{"German",
                                      QLocale(QLocale::German, QLocale::Germany),
                                      kAccented,
                                      {"alpha ISP", "Ärztenetz Köln", "ärztenetz köln", "Beta",
                                       "Österreich Online", "Ostwind", "Zeta Net"}},
                      LocaleOrderCase{"NoneChosen",
                                      QLocale::c(),
                                      kAccented,
                                      {"alpha ISP", "Ärztenetz Köln", "ärztenetz köln", "Beta",
                                       "Österreich Online", "Ostwind", "Zeta Net"}},
                      LocaleOrderCase{"Swedish",
                                      QLocale(QLocale::Swedish, QLocale::Sweden),
                                      kAccented,
                                      {"alpha ISP", "Beta", "Ostwind", "Zeta Net", "Ärztenetz Köln",
                                       "ärztenetz köln", "Österreich Online"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry name is shown as its UTF-8 text where it is well formed and byte by byte as \xNN
// where it is not; the item keeps the bytes whatever it shows.
struct ShownNameCase {
    const char* name;
    std::string bytes;
    QString shown;
};

void PrintTo(const ShownNameCase& c, std::ostream* os) { *os << c.name; }

class ShownName : public ::testing::TestWithParam<ShownNameCase> {};

TEST_P(ShownName, IsReadableAndTheItemKeepsTheBytes) {
    const ShownNameCase& c = GetParam();
    EXPECT_EQ(ui::displayEntryName(c.bytes), c.shown);
    QListWidget list;
    QListWidgetItem* item = ui::addSorted(&list, ui::displayEntryName(c.bytes));
    ui::setEntryName(item, c.bytes);
    EXPECT_EQ(ui::entryName(item), c.bytes);
    list.setCurrentItem(item);
    EXPECT_EQ(ui::selectedEntryName(&list), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownName,
    ::testing::Values(
        ShownNameCase{"Ascii", "Office", QStringLiteral("Office")},
        ShownNameCase{"Utf8", "\xC3\x84rztenetz \xE2\x82\xAC", QStringLiteral("Ärztenetz €")},
        ShownNameCase{"Latin1Byte", "Caf\xE9 Net", QStringLiteral("Caf\\xE9 Net")},
        ShownNameCase{"CutSequenceAtTheEnd", "ab\xC3", QStringLiteral("ab\\xC3")},
        ShownNameCase{"StrayContinuation", "\x80x\xBF", QStringLiteral("\\x80x\\xBF")},
        ShownNameCase{"Overlong", "\xC0\xAF", QStringLiteral("\\xC0\\xAF")},
        ShownNameCase{"Surrogate", "\xED\xA0\x80", QStringLiteral("\\xED\\xA0\\x80")},
        ShownNameCase{"BeyondUnicode", "\xF4\x90\x80\x80", QStringLiteral("\\xF4\\x90\\x80\\x80")},
        ShownNameCase{"FourBytesThenBad", "\xF0\x9F\x93\x9E\xFF",
                      QStringLiteral("\U0001F4DE\\xFF")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryNameOfAnItem, WithoutKeptBytesIsItsTextAndWithoutASelectionIsEmpty) {
    QListWidget list;
    list.addItem(QStringLiteral("Ärzte"));
    EXPECT_EQ(ui::entryName(list.item(0)), "\xC3\x84rzte");
    EXPECT_EQ(ui::selectedEntryName(&list), "");
}

}  // namespace
