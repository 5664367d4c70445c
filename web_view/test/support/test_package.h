// An application package (a zip) for a test, made under the test root and
// named by MIVO_WEB_PACKAGE, as the resource adapter reads it.
#ifndef MIVO_WEB_VIEW_TEST_TEST_PACKAGE_H
#define MIVO_WEB_VIEW_TEST_TEST_PACKAGE_H

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "test_root.h"

namespace web_view_test {

using PackageEntry = std::tuple<std::string, std::string, bool>;  // name, bytes, deflated

inline void WritePackage(const std::vector<PackageEntry>& entries, const std::string& file_name)
{
    std::string path = Root() + "/" + file_name;
    setenv("MIVO_WEB_PACKAGE", path.c_str(), 1);
    std::remove(path.c_str());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const PackageEntry& entry : entries) {
        bool deflated = std::get<2>(entry);
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, std::get<0>(entry).c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        deflated ? Z_DEFLATED : 0, deflated ? Z_DEFAULT_COMPRESSION : 0, 1),
                  ZIP_OK);
        const std::string& data = std::get<1>(entry);
        ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

}  // namespace web_view_test

#endif  // MIVO_WEB_VIEW_TEST_TEST_PACKAGE_H
