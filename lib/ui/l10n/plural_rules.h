// Which plural form a counted text takes: English tells one from other; Russian one, few and
// many by the last two digits of the count.
#pragma once

#include <string_view>

namespace app::l10n {

// "one", "few", "many" or "other" for `count` (a number written in digits, perhaps with a sign)
// in `languageCode`; a count that is no whole number is "other".
std::string_view pluralCategory(std::string_view languageCode, std::string_view count);

}  // namespace app::l10n
