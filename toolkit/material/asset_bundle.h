// The application's bundled files (images, fonts), read by name such as "assets/images/x.png".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

class AssetBundle {
 public:
  virtual ~AssetBundle() = default;
  // The asset's bytes; none when it is missing, unreadable or its name is refused.
  virtual std::optional<std::vector<uint8_t>> load(const std::string& name) const = 0;

  static const AssetBundle* current();  // nullptr: none set, every load fails
  static void setCurrent(const AssetBundle* bundle);
};

// Assets as files under a base folder (the application's folder). A name is a relative path
// with "/" between parts; one that could leave the folder is refused.
class FolderAssetBundle final : public AssetBundle {
 public:
  static constexpr std::uintmax_t kMaxAssetBytes = 64u << 20;
  explicit FolderAssetBundle(std::filesystem::path base) : base_(std::move(base)) {}
  std::optional<std::vector<uint8_t>> load(const std::string& name) const override;
  // The file a name stands for, none for a refused name.
  std::optional<std::filesystem::path> pathOf(const std::string& name) const;

 private:
  std::filesystem::path base_;
};

}  // namespace toolkit
