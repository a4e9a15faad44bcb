/*
 * Checks that Qt's own dialog texts appear in Chinese once console::installQtTranslation has run
 * on the application. The fixture installs the translation before a test body and removes it
 * afterwards, so a dialog has to be built inside the body to pick up the texts.
 */
#include "console/QtTranslation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Qt's translation installed on the application as the program does it, and
// taken off again so the other tests see Qt as they always did.
class QtTranslation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(console::installQtTranslation(*QCoreApplication::instance()));
    }

    void TearDown() override
    {
        // The search finds translators that are children of the application. It returns a list of
        // its own, so deleting a translator inside the loop does not disturb the iteration.
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

TEST_F(QtTranslation, AMessageBoxsButtonsReadInChinese)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("提示"),
                    QStringLiteral("打开串口出错，请确定串口是否已被占用"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    // Detailed text makes the box add a button that has no StandardButton value, so it is looked
    // for by caption among all the buttons.
    box.setDetailedText(QStringLiteral("/dev/ttyUSB0 设备不存在"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "确定");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "取消");
    QStringList texts;
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    EXPECT_TRUE(texts.contains("显示详情...")) << texts.join(" | ").toStdString();
}

TEST_F(QtTranslation, TheFileDialogReadsInChinese)
{
    QTemporaryDir folder;
    QFileDialog dialog(nullptr, QStringLiteral("保存通讯记录"), folder.path());
    // The label and button box are looked up by object name among the child widgets of Qt's own
    // dialog, which a native one would not offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), "查找范围：");
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Save)->text(), "保存(&S)");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "取消");
}

} // namespace
