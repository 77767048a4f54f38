// GitHub references: issue numbers ("#12"), mentions ("@name") and commit hashes in running text
// become links to the GitHub site.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovra_transform/transform.hpp"

namespace ovra_github {

// Scheme and host of the site that every link points into.
inline constexpr std::string_view kGithubWebRoot = "https://github.com";

class GithubReferences final : public ovra_transform::Transform {
public:
    // No repository: each document's frontmatter key "github" supplies it.
    GithubReferences();
    // `repo` as "owner/repo", put into URLs unchanged; empty behaves like the default constructor.
    explicit GithubReferences(std::string repo);

    std::string_view name() const override { return "github-references"; }
    void transform(ovra_ast::Root& root, std::string_view source) const override;

    const std::string& repo() const { return repo_; }
    const std::string& base_url() const { return base_url_; }

private:
    std::string repo_;
    std::string base_url_;
};

enum class ReferenceKind : std::uint8_t { Issue, Mention, Commit };

struct Reference {
    std::string value;        // issue digits without "#", name without "@", or the whole hash
    std::uint64_t start = 0;  // byte offset of "#", "@" or the first hash digit
    std::uint64_t end = 0;    // byte offset just past the reference
    ReferenceKind kind = ReferenceKind::Issue;
    friend bool operator==(const Reference&, const Reference&) = default;
};

// The references in `text`, in order and never overlapping.
std::vector<Reference> find_references(std::string_view text);

// Splits every text node holding references into text pieces and links, in place, below the
// kinds that hold running text (links, images and code are left alone).
void transform_nodes(std::vector<ovra_ast::Node>& nodes, std::string_view repo,
                     std::string_view base_url);

}  // namespace ovra_github
