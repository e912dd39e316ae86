// The folders' layers, read from the #include "..." lines of every .h and .cpp in the source
// folders: a folder may include only itself and the folders its row of the table names, and
// those are all in lower layers. docs/architecture.md draws the same table, and each folder's
// CMakeLists.txt opens with its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace orvx {
namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string folder;  // relative to the source root
    int level;           // 0 is the lowest
    std::vector<std::string> mayUse;
};

// The layer table, lowest first. "*" allows every folder of a lower layer.
const std::vector<Layer>& Layers() {
    static const std::vector<Layer> layers = {
        {"base", 0, {}},
        {"media", 1, {"base"}},
        {"app/core", 2, {"base", "media"}},
        {"gallery", 2, {"base", "media"}},
        {"wifi", 2, {"base", "media"}},
        {"capture/render", 2, {"base", "media"}},
        {"capture/fakecam", 2, {"base"}},
        {"capture/usb", 3, {"base", "media"}},
        {"capture/manager", 4, {"base", "media", "wifi", "capture/usb"}},
        {"skin", 5, {}},
        {"kit", 6, {"base", "skin"}},
        {"ui/controls", 7, {"base", "media", "gallery", "capture/render", "kit", "skin"}},
        {"ui/pages",
         8,
         {"base", "media", "gallery", "wifi", "capture/usb", "kit", "skin", "ui/controls"}},
        {"app", 9, {"*"}},
        {"tools", 10, {"*"}},
    };
    return layers;
}

// Top-level folders that hold no program sources.
const std::set<std::string>& NotSources() {
    static const std::set<std::string> names = {"tests", "bench",     "cmake",
                                                "docs",  "packaging", "scripts"};
    return names;
}

// The table row whose folder holds path (relative, '/'-separated): the longest folder that is
// path itself or a prefix of it; nullptr when none.
const Layer* LayerOf(const std::vector<Layer>& layers, const std::string& path) {
    const Layer* best = nullptr;
    for (const Layer& layer : layers) {
        const bool inside = path == layer.folder || path.rfind(layer.folder + "/", 0) == 0;
        if (inside && (best == nullptr || layer.folder.size() > best->folder.size()))
            best = &layer;
    }
    return best;
}

bool MayUse(const Layer& from, const Layer& to) {
    if (&from == &to)
        return true;
    for (const std::string& allowed : from.mayUse) {
        if (allowed == to.folder || (allowed == "*" && to.level < from.level))
            return true;
    }
    return false;
}

std::string Relative(const fs::path& path, const fs::path& root) {
    return path.lexically_relative(root).generic_string();
}

// Every include of a source file under root that breaks the table, as
// "file:line: includes "x" (folder a may not use folder b)"; also every source file in no
// folder of the table, and every row that allows a folder of its own layer or above.
std::vector<std::string> LayerViolations(const fs::path& root, const std::vector<Layer>& layers) {
    std::vector<std::string> problems;
    for (const Layer& layer : layers) {
        for (const std::string& allowed : layer.mayUse) {
            if (allowed == "*")
                continue;
            const Layer* target = LayerOf(layers, allowed);
            if (target == nullptr || target->folder != allowed || target->level >= layer.level) {
                problems.push_back("table: " + layer.folder + " may use " + allowed +
                                   ", which is no folder of a lower layer");
            }
        }
    }
    const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<fs::path> files;
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || NotSources().count(name) != 0 || name.rfind("build", 0) == 0 ||
            name.rfind('.', 0) == 0) {
            continue;
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top.path())) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string relative = Relative(file, root);
        const Layer* from = LayerOf(layers, relative);
        if (from == nullptr) {
            problems.push_back(relative + ": in no folder of the layer table");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, includeLine))
                continue;
            const std::string included = match[1].str();
            // Beside the file ("text.h"), else from the root ("base/text.h").
            std::string target = Relative(file.parent_path() / included, root);
            if (!fs::exists(file.parent_path() / included))
                target = fs::path(included).lexically_normal().generic_string();
            if (!fs::exists(root / target))
                continue;  // not a file of the tree (a generated header)
            const Layer* to = LayerOf(layers, target);
            if (to == nullptr) {
                problems.push_back(relative + ":" + std::to_string(number) + ": includes \"" +
                                   included + "\", which is in no folder of the layer table");
            } else if (!MayUse(*from, *to)) {
                problems.push_back(relative + ":" + std::to_string(number) + ": includes \"" +
                                   included + "\" (" + from->folder + " may not use " + to->folder +
                                   ")");
            }
        }
    }
    return problems;
}

// The row as the first line of the folder's CMakeLists.txt says it.
std::string RowLine(const Layer& layer) {
    std::string line = "# Layer " + std::to_string(layer.level) + ": " + layer.folder;
    if (layer.mayUse.empty())
        return line + ", uses no other folder of ours.";
    if (layer.mayUse == std::vector<std::string>{"*"})
        return line + ", may use every folder below it.";
    line += ", may use ";
    for (size_t i = 0; i < layer.mayUse.size(); ++i) {
        if (i > 0)
            line += i + 1 == layer.mayUse.size() ? " and " : ", ";
        line += layer.mayUse[i];
    }
    return line + ".";
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(IncludeLayers, EveryFolderIncludesOnlyItselfAndTheFoldersBelowItThatItsRowNames) {
    const std::vector<std::string> problems = LayerViolations(ORVX_SOURCE_DIR, Layers());
    EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// Each row opens the CMakeLists.txt of its folder, or of the nearest folder above that has one
// (ui/ lists the controls).
TEST(IncludeLayers, EachFoldersCMakeListsOpensWithItsRow) {
    for (const Layer& layer : Layers()) {
        fs::path folder = fs::path(ORVX_SOURCE_DIR) / layer.folder;
        while (!fs::exists(folder / "CMakeLists.txt") && folder.has_parent_path())
            folder = folder.parent_path();
        std::ifstream in(folder / "CMakeLists.txt");
        std::vector<std::string> opening;
        for (std::string line; opening.size() < 3 && std::getline(in, line);)
            opening.push_back(line);
        EXPECT_NE(std::find(opening.begin(), opening.end(), RowLine(layer)), opening.end())
            << (folder / "CMakeLists.txt").string() << " should open with: " << RowLine(layer);
    }
}

// A small tree of its own, to show the check finds what it is for.
class IncludeLayersTree : public ::testing::Test {
protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() /
            ("orvx-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const std::string& path, const std::string& text) {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }

    const std::vector<Layer> layers_ = {
        {"base", 0, {}},          {"wifi", 1, {"base"}},
        {"gallery", 1, {"base"}}, {"ui", 2, {"base", "gallery"}},
        {"app", 3, {"*"}},
    };
    fs::path root_;
};

TEST_F(IncludeLayersTree, AllowsItsOwnFolderTheNamedLowerFoldersAndEverythingBelowForAStar) {
    Write("base/text.h", "#pragma once\n");
    Write("base/text.cpp", "#include \"text.h\"\n#include <string>\n");
    Write("gallery/scan.h", "#include \"base/text.h\"\n");
    Write("ui/page.cpp", "#include \"gallery/scan.h\"\n#include \"ui/page.h\"\n");
    Write("ui/page.h", "#pragma once\n");
    Write("app/main.cpp", "#include \"ui/page.h\"\n#include \"wifi/x.h\"\n");
    Write("wifi/x.h", "#include \"generated_by_the_build.h\"\n");
    Write("docs/notes.cpp", "#include \"app/main.cpp\"\n");  // not a source folder
    EXPECT_TRUE(LayerViolations(root_, layers_).empty()) << Joined(LayerViolations(root_, layers_));
}

TEST_F(IncludeLayersTree, NamesEachUpwardSiblingOrUnlistedIncludeByFileAndLine) {
    Write("base/text.h", "#pragma once\n");
    Write("ui/page.h", "#pragma once\n");
    Write("gallery/scan.h", "#pragma once\n");
    Write("wifi/x.h", "#pragma once\n");
    Write("base/folders.cpp", "#include <string>\n\n#include \"ui/page.h\"\n");  // upward
    Write("wifi/client.cpp", "#include \"base/text.h\"\n  # include \"gallery/scan.h\"\n");
    Write("ui/view.cpp", "#include \"wifi/x.h\"\n");  // lower, but not in ui's row
    Write("extra/thing.h", "#pragma once\n");         // a folder the table does not know
    const std::vector<std::string> problems = LayerViolations(root_, layers_);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "base/folders.cpp:3: includes \"ui/page.h\" (base may not use ui)",
                            "extra/thing.h: in no folder of the layer table",
                            "ui/view.cpp:1: includes \"wifi/x.h\" (ui may not use wifi)",
                            "wifi/client.cpp:2: includes \"gallery/scan.h\" (wifi may not use "
                            "gallery)",
                        }));
}

TEST_F(IncludeLayersTree, RefusesATableRowThatAllowsItsOwnLayerOrAbove) {
    const std::vector<Layer> layers = {
        {"base", 0, {"wifi"}}, {"wifi", 1, {"base", "gallery"}}, {"gallery", 1, {}}};
    EXPECT_EQ(LayerViolations(root_, layers),
              (std::vector<std::string>{
                  "table: base may use wifi, which is no folder of a lower layer",
                  "table: wifi may use gallery, which is no folder of a lower layer",
              }));
}

}  // namespace
}  // namespace orvx
