// The INI file: what windows save survives the file being read again, whatever users did to it.
#include "runtime/IniManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tbx;

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly | QIODevice::Text);
    return QString::fromUtf8(f.readAll());
}

TEST(IniManagerTest, ValuesSurviveARereadAndMatchWithoutCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tabacora.Ini");
    {
        IniManager ini(path); // a missing file is an empty one
        EXPECT_FALSE(ini.hasSection("Main"));
        ini.update("Main", "XPos", 120);
        ini.update("Main", "Maximize", "No");
        ini.update("BrowseCigars", "Filter", "Brand * pad\nsecond line");
        ini.kill();
    }
    IniManager ini(path);
    EXPECT_EQ(ini.fetchInt("main", "xpos"), 120);
    EXPECT_EQ(ini.fetch("MAIN", "Maximize"), "No");
    EXPECT_EQ(ini.fetch("BrowseCigars", "Filter"), "Brand * pad second line"); // one entry, one line
    EXPECT_EQ(ini.fetch("Main", "Missing", "default"), "default");
    EXPECT_EQ(ini.fetchInt("Main", "Maximize", -1), -1);
    // The bookkeeping section counts the window sections.
    EXPECT_EQ(ini.fetch(IniManager::BookkeepingSection, "Sectors"), "2");
}

TEST(IniManagerTest, HandEditedFilesAreReadAsFarAsTheyMakeSense)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tabacora.Ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write("; a comment\nstray=value\n[Main]\n  XPos = 10 \nnot a pair\n[main]\nYPos=20\nXPos=30\n");
    f.close();
    IniManager ini(path);
    EXPECT_EQ(ini.fetchInt("Main", "XPos"), 30);
    EXPECT_EQ(ini.fetchInt("Main", "YPos"), 20);
    ini.update("Main", "Width", 400);
    const QString text = readAll(path);
    EXPECT_EQ(text.count("[Main]", Qt::CaseInsensitive), 1);
    EXPECT_TRUE(text.contains("Width=400"));
    ini.removeSection("Main");
    EXPECT_FALSE(readAll(path).contains("XPos"));
}

} // namespace

namespace {

TEST(IniManagerTest, ABatchWritesTheFileOnceWhenItEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Tabacora.Ini");
    IniManager ini(path);
    {
        const IniManager::Batch batch(&ini);
        ini.update("Main", "XPos", 10);
        ini.update("Main", "YPos", 20);
        EXPECT_FALSE(QFile::exists(path)); // nothing written yet
    }
    EXPECT_EQ(IniManager(path).fetchInt("Main", "YPos"), 20);
    ini.update("Main", "XPos", 11); // outside a batch, written at once again
    EXPECT_EQ(IniManager(path).fetchInt("Main", "XPos"), 11);
}

} // namespace
