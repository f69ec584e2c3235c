/*
 * Creates a folder by a bounded number of tries, judging success by its presence alone.
 */
#include "SharedFolderCreation.h"

namespace halden {

bool makeSharedFolder(const juce::File& folder) {
    int missing = 0;
    // A root is its own parent, which ends the climb.
    for (auto level = folder; !level.isDirectory() && level != level.getParentDirectory();
         level = level.getParentDirectory())
        ++missing;
    // With two levels missing, at most four tries.
    for (int attempt = 0; attempt <= missing + 1 && !folder.isDirectory(); ++attempt)
        folder.createDirectory();
    return folder.isDirectory();
}

} // namespace halden
