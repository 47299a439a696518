#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

#include "floor_server/identity_providers.h"

namespace pm::floor {

// The product web site's pages that the program links to, served by the floor for the local
// run: "about.html" (the menu's About and Help), and the terms and the privacy policy in every
// language of the program ("terms.html", "terms.<language tag>.html", ...), as the program's
// legal links name them. Their titles and the game's disclaimer are the program's own texts of
// the language; their paragraphs come from `pages.json` of the floor's data folder:
//   {"about": [paragraphs], "help": [paragraphs],
//    "terms": {"<tag>": [paragraphs], ...}, "privacy": {"<tag>": [paragraphs], ...}}
// A language without paragraphs of its own shows the English ones.
class FloorSite {
  public:
    // Throws std::runtime_error (or core::JsonFormatError) when the file does not read.
    explicit FloorSite(const QString& pagesFile);

    // The page at `path` ("/about.html"), or none for a path that is not one of the site's.
    std::optional<PageReply> page(const QString& path) const;

    // The paths of every page, the site's root included.
    QStringList paths() const;

  private:
    using Paragraphs = QStringList;
    PageReply aboutPage() const;
    PageReply legalPage(const QString& document, const QString& tag) const;
    PageReply homePage() const;

    Paragraphs about_;
    Paragraphs help_;
    std::map<QString, Paragraphs> terms_;    // by language tag
    std::map<QString, Paragraphs> privacy_;  // by language tag
};

}  // namespace pm::floor
