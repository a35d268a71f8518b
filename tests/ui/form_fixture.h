// A fixture that starts the real window in a temporary program folder, with map packages
// written by the package builder.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <ostream>

#include "gtest/gtest.h"
#include "support/package_builder.h"
#include "ui/form1.h"
#include "ui/image_control.h"
#include "ui/label_control.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace maplens::testing {

// Writes one small map package per name into `folder`.
inline void WritePackages(const QString& folder, const QStringList& names) {
    const std::vector<std::uint8_t> bytes = PackageBuilder().Summary("Map", "Author").Build();
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
}

// Package names "DM-Map00.ut2" ... in their list order.
inline QStringList PackageNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("DM-Map%1.ut2").arg(i, 2, 10, QChar('0'));
    return names;
}

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(programFolder_.isValid()); }

    QString ProgramFolder() const { return programFolder_.path(); }

    // Starts the window in the program folder and shows it.
    ui::Form1& StartForm() {
        form_ = std::make_unique<ui::Form1>(ProgramFolder());
        form_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        return *form_;
    }

    ui::Form1& form() { return *form_; }

    template <typename T = QWidget>
    T* Get(const QString& name) const {
        T* control = form_->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }
    ui::ImageControl* Image(const QString& name) const { return Get<ui::ImageControl>(name); }
    ui::LabelControl* Label(const QString& name) const { return Get<ui::LabelControl>(name); }

    // The point of `control` (at `inside` within it, its centre by default) in window
    // coordinates.
    QPoint PointOf(const QWidget* control, QPoint inside = QPoint(-1, -1)) const {
        const QPoint local = inside.x() < 0 ? control->rect().center() : inside;
        return control->mapTo(form_.get(), local);
    }

    QTemporaryDir programFolder_;
    std::unique_ptr<ui::Form1> form_;
};

}  // namespace maplens::testing
