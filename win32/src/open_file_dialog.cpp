#include "open_file_dialog_logic.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <clocale>
#include <cstring>
#include <string>

namespace {

const char* const defaultTitle = "Open";

// Never deleted, so OpenCV's windows share it. Without it OpenCV would make an
// application of its own and quit it when its last window closes, after which
// every later dialog returns at once.
QApplication* keptApplication = nullptr;

// Qt sets the C locale from the environment; the caller's formatting (a
// decimal point, not a comma) must not change because a dialog was shown.
void createApplicationKeepingLocale()
{
    // QApplication keeps references to these for its whole life.
    static int argc = 1;
    static char name[] = "morvatel";
    static char* argv[] = {name, nullptr};

    const std::string locale = std::setlocale(LC_ALL, nullptr);
    keptApplication = new QApplication(argc, argv);
    std::setlocale(LC_ALL, locale.c_str());
}

bool ensureApplication()
{
    if (QCoreApplication::instance())  // a console-only application cannot show widgets
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (!displayAvailable())
        return false;
    createApplicationKeepingLocale();
    return true;
}

QString fromLocal(const char* text)
{
    return QFile::decodeName(QByteArray(text));
}

std::string toLocal(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

QStringList toQStrings(const std::vector<std::string>& texts)
{
    QStringList result;
    for (const std::string& text : texts)
        result << fromLocal(text.c_str());
    return result;
}

bool recordUsable(const OPENFILENAMEA* record)
{
    return record && record->lpstrFile && record->nMaxFile > 0;
}

QString startDirectory(const OPENFILENAMEA& record)
{
    if (record.lpstrInitialDir && *record.lpstrInitialDir)
        return fromLocal(record.lpstrInitialDir);
    return QDir::currentPath();
}

QString proposedName(const OPENFILENAMEA& record)
{
    const std::size_t length = strnlen(record.lpstrFile, record.nMaxFile);
    return fromLocal(std::string(record.lpstrFile, length).c_str());
}

void setUpDialog(QFileDialog& dialog, const OPENFILENAMEA& record, const QStringList& filters)
{
    dialog.setWindowTitle(fromLocal(record.lpstrTitle ? record.lpstrTitle : defaultTitle));
    dialog.setDirectory(startDirectory(record));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const auto index = win32::selectedFilterIndex(record.nFilterIndex, filters.size());
        dialog.selectNameFilter(filters.at(static_cast<int>(index)));
    }
    const QString proposed = proposedName(record);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* lpofn)
{
    if (!recordUsable(lpofn) || !ensureApplication())
        return FALSE;

    const QStringList filters =
        toQStrings(win32::qtNameFilters(win32::parseFilterBlock(lpofn->lpstrFilter)));
    QFileDialog dialog;
    setUpDialog(dialog, *lpofn, filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return FALSE;

    const QString picked = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    if (!win32::copyPathIntoRecord(toLocal(picked), *lpofn))
        return FALSE;
    if (!filters.isEmpty())
        lpofn->nFilterIndex = static_cast<DWORD>(filters.indexOf(dialog.selectedNameFilter()) + 1);
    return TRUE;
}
