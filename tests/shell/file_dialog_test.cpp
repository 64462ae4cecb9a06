#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/file_dialog.hpp"

namespace dusklane::shell {
namespace {

using Extensions = std::vector<std::string>;

// The page may only ever be handed an image file.
TEST(FileDialog, OffersImageKindsOnly) {
  const Extensions all_images{"jpg", "jpeg", "png", "webp", "gif", "bmp"};
  const struct {
    Extensions requested;
    Extensions offered;
  } cases[] = {
      {{}, all_images},
      {{"jpg", "jpeg", "png", "webp", "gif", "bmp"}, all_images},
      {{"PNG", ".webp", "png"}, {"png", "webp"}},
      {{"exe", "sh"}, all_images},
      {{"svg", "gif"}, {"gif"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dialog_extensions(c.requested), c.offered);
}

}  // namespace
}  // namespace dusklane::shell
