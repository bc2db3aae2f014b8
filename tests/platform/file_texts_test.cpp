// The file errors the user reads name the operation in the same words wherever they come from.
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/linux/linux_file_manager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace pilo {
namespace {

TEST(FileTexts, ErrorsNameTheOperationAndThePath) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/file");
    const QString other = dir.path() + QStringLiteral("/other");
    const QString missing = dir.path() + QStringLiteral("/missing");
    // Both files are created empty; missing is never created.
    for (const QString& path : {file, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LinuxFileManager files;
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString start;
    };
    // Each case must throw an Error whose localized text begins with the expected operation prefix
    // and the quoted path: a folder inside a regular file, a copy from a missing source, and a
    // copy onto an existing target.
    const Case cases[] = {
        {"folder where a file is", [&] { makeFolder(file + QStringLiteral("/sub")); },
         QStringLiteral("无法创建文件夹 “%1”: ").arg(file)},
        {"copy of a missing item", [&] { files.copyItem(missing, other + QStringLiteral("2")); },
         QStringLiteral("无法读取 “%1”: ").arg(missing)},
        {"copy onto an existing file", [&] { files.copyItem(file, other); },
         QStringLiteral("无法创建文件 “%1”: ").arg(other)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            // Reached only when fail() returned without throwing; an exception of another type
            // escapes and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_TRUE(error.localizedDescription().startsWith(c.start))
                << error.localizedDescription().toStdString();
        }
    }
}

}  // namespace
}  // namespace pilo
