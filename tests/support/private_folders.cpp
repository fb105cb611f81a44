// Every test executable links this object (vesk_add_test): before main()
// runs, and so before any application object reads a path, the home folder,
// the XDG base folders, the runtime folder and the temporary folder of this
// process point into a fresh folder of its own, removed when the process
// ends. Drafts, preferences, the file dialog's history, image and QML caches
// and local sockets of one test never meet those of another test running
// beside it, of another checkout's run of the same test, of an earlier run,
// or of the person's own account; child processes inherit the same folders.
//
// QStandardPaths' test mode alone is not private: it uses ~/.qttest, shared
// by every test, with one folder per executable name that every run of that
// executable shares. Under the private home it is private too.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

class PrivateFolders
{
public:
    PrivateFolders()
        : m_root(QDir::tempPath() + QStringLiteral("/vesk-test-XXXXXX"))
    {
        if (!m_root.isValid())
            fail(m_root.errorString());
        struct Folder
        {
            const char *variable;
            const char *path;
        };
        static constexpr Folder folders[] = {
            {"HOME", "home"},
            {"XDG_DATA_HOME", "home/.local/share"},
            {"XDG_CONFIG_HOME", "home/.config"},
            {"XDG_CACHE_HOME", "home/.cache"},
            {"XDG_STATE_HOME", "home/.local/state"},
            {"XDG_RUNTIME_DIR", "run"},
            {"TMPDIR", "tmp"},
        };
        for (const Folder &folder : folders) {
            const QString path = m_root.filePath(QString::fromLatin1(folder.path));
            // Owner only, as XDG_RUNTIME_DIR must be (Qt refuses it otherwise).
            if (!QDir().mkpath(path) ||
                !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                fail(QStringLiteral("cannot make ") + path);
            qputenv(folder.variable, QFile::encodeName(path));
        }
    }

private:
    [[noreturn]] static void fail(const QString &why)
    {
        // Running with the shared folders would let tests meet again.
        std::fprintf(stderr, "no private folders for this test: %s\n", qPrintable(why));
        std::abort();
    }

    QTemporaryDir m_root;
};

const PrivateFolders privateFolders;

} // namespace
