/*
 * Puts a test on the virtual clock and in an empty directory of its own, and undoes both
 * afterwards. The file helpers resolve their names against that directory through Path.
 */
#include "support/vpc_plat.h"

#include <fstream>
#include <iterator>
#include <stdlib.h>

#include "pc/clock.h"

void VpcPlatTest::SetUp()
{
    pc_clock_use_virtual(kVpcPlatEpoch);
    old_cwd_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "vpc_plat.XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, so pattern holds the real name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    std::filesystem::current_path(scratch_);
}

void VpcPlatTest::TearDown()
{
    // The directory is left before it is removed, and the owner's permissions are put back in case
    // a test took them away, which would stop the removal.
    std::filesystem::current_path(old_cwd_);
    std::error_code ignored;
    std::filesystem::permissions(scratch_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(scratch_, ignored);
    pc_clock_use_real();
}

void VpcPlatTest::WriteRaw(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    ASSERT_TRUE(out.good());
}

std::string VpcPlatTest::ReadRaw(const std::string& name) const
{
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool VpcPlatTest::Exists(const std::string& name) const
{
    return std::filesystem::exists(Path(name));
}

void VpcPlatTest::MakeDir(const std::string& name) const
{
    std::filesystem::create_directories(Path(name));
}
