// The narrow view the generators take of the parsed option document: read a child of the root
// by name (looked up from the first child on; a missing element reads as empty text) and append
// a child with text to the root.
// One of the option views (see foundation/options.h): the generators' read-and-append only,
// so the generator tests can script it.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ql {

class GeneratorOptions {
public:
    virtual ~GeneratorOptions() = default;
    virtual std::string Read(const std::string& name) = 0;
    virtual void Append(const std::string& name, const std::string& text) = 0;
};

namespace port {
class Markup;
}

// The parsed SignOptionsDocument (lookups with reset; additions at the end of the root).
class MarkupGeneratorOptions final : public GeneratorOptions {
public:
    explicit MarkupGeneratorOptions(port::Markup& doc) : doc_(doc) {}
    std::string Read(const std::string& name) override;
    void Append(const std::string& name, const std::string& text) override;

private:
    port::Markup& doc_;
};

// Options held in memory, in document order: for callers that have no document, and for tests.
class ListedOptions final : public GeneratorOptions {
public:
    ListedOptions() = default;
    ListedOptions(std::initializer_list<std::pair<std::string, std::string>> items) : items_(items) {}
    std::string Read(const std::string& name) override {
        for (auto& [k, v] : items_)
            if (k == name) return v;
        return {};
    }
    void Append(const std::string& name, const std::string& text) override { items_.emplace_back(name, text); }
    const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace ql
