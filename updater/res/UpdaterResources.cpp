/*
 * Holds the updater's resources as fixed tables: one dialog with five controls and one icon drawn
 * from an embedded file. UpdaterResources returns the whole set by reference, and the tables live
 * for the whole program.
 */
#include "updater/res/UpdaterResources.h"

#include "platform/framework/winapi/WinStyles.h"
#include "updater/res/Resource.h"

#include <iterator>

namespace qvpn::embedded {
extern const EmbeddedFile kFile_Dawnrig_Update_ico;
} // namespace qvpn::embedded

namespace qvpn {
namespace {

// The window looks these controls up by id in DoDataExchange. The group box has id -1 and is never
// looked up.
const DialogItemTemplate kUpdateItems[] = {
    {"Button", "업데이트 진행 상태", -1, 7, 9, 198, 78, 0x50000007, 0},
    {"Static", "", IDC_STATIC_STEP, 14, 23, 184, 8, 0x50020000, 0},
    {"msctls_progress32", "", IDC_PROGRESS_TOTAL, 14, 34, 184, 11, 0x50800000, 0},
    {"msctls_progress32", "", IDC_PROGRESS_FILE, 14, 65, 184, 11, 0x50800000, 0},
    {"Static", "", IDC_STATIC_FILE, 14, 54, 184, 8, 0x50020000, 0},
};

const DialogTemplate kDialogs[] = {
    {IDD_DAWNRIG_UPDATE_DIALOG, "Quorilan 자동업데이트 프로그램", 0x90C800C0, 0x00040000, 0, 0, 212, 98,
     "Microsoft Sans Serif", 8, kUpdateItems, std::size(kUpdateItems)},
};

const ImageResource kIcons[] = {
    {IDR_MAINFRAME, nullptr, embedded::kFile_Dawnrig_Update_ico},
};

// Each table is passed with its count from std::size. The nullptr, 0 pairs are empty tables.
const ResourceSet kSet{kDialogs, std::size(kDialogs), nullptr, 0, kIcons, std::size(kIcons), nullptr, 0};

} // namespace

const ResourceSet& UpdaterResources() {
    return kSet;
}

} // namespace qvpn
