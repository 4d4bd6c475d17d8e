// The emulated PC's disk: directories and files held in memory, each with
// the read-only attribute. A file may end in a hole that reads as zeros, as
// a sparse file does, so a test can hand a reader a file of gigabytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantrel {

class FileStore {
public:
    struct Node {
        bool directory = false;
        // A file: DOS opens it for reading only. A directory: it takes no
        // new file, as a host directory without write permission.
        bool readOnly = false;
        std::string bytes;   // the stored start of a file
        int64_t length = 0;  // the file's length; bytes past bytes.size() are 0
    };

    FileStore();

    // Paths are components joined by "/", from the root ("" is the root),
    // each spelt as it is stored.
    Node* Find(const std::string& path);
    const Node* Find(const std::string& path) const;
    // Creates the directory and every one above it.
    void AddDirectory(const std::string& path);
    // Writes a file, replacing one of that name; its directories are made.
    Node& AddFile(const std::string& path, std::string bytes);
    // The names in a directory, in order.
    std::vector<std::string> Children(const std::string& directory) const;

    static std::string Join(const std::string& directory, const std::string& name);
    static std::string Parent(const std::string& path);
    // A path as a test writes it: "\" or "/" between the parts, "" or "."
    // for the root.
    static std::string Normal(const std::string& path);

    // Reads up to count bytes at position; how many arrived.
    static size_t ReadAt(const Node& file, int64_t position, uint8_t* out, size_t count);
    static void WriteAt(Node& file, int64_t position, const uint8_t* bytes, size_t count);
    static void Truncate(Node& file);

private:
    std::map<std::string, Node> nodes_;
};

}  // namespace vantrel
