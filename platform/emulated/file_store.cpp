// The in-memory disk of the emulated PC.
#include "platform/emulated/file_store.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/dos_names.h"

namespace vantrel {

// Keeps the whole disk as one flat map from full path to node, in which the root is the empty path
// and must exist from the start. Parent directories are found by cutting the path at its last
// slash, and children by scanning the keys that share a prefix. Nodes stay in place when others
// are added, so a pointer from Find remains usable. The static read and write routines work on a
// node alone and keep its length at least as large as its stored bytes.
FileStore::FileStore() { nodes_[""].directory = true; }

FileStore::Node* FileStore::Find(const std::string& path) {
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : &it->second;
}

const FileStore::Node* FileStore::Find(const std::string& path) const {
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : &it->second;
}

void FileStore::AddDirectory(const std::string& path) {
    if (path.empty()) return;
    AddDirectory(Parent(path));
    nodes_[path].directory = true;
}

FileStore::Node& FileStore::AddFile(const std::string& path, std::string bytes) {
    AddDirectory(Parent(path));
    Node& node = nodes_[path];
    // A replaced file starts from a fresh node, so it also loses its read-only attribute.
    node = Node{};
    node.length = static_cast<int64_t>(bytes.size());
    node.bytes = std::move(bytes);
    return node;
}

std::vector<std::string> FileStore::Children(const std::string& directory) const {
    std::vector<std::string> names;
    const std::string prefix = directory.empty() ? "" : directory + "/";
    // Keys are sorted, so those sharing the prefix are contiguous and the scan can stop at the
    // first that differs.
    for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix); ++it) {
        const std::string rest = it->first.substr(prefix.size());
        // For "IN", the key "IN/A.ZIP" is listed but "IN/SUB/B.TXT" is not, as its rest still
        // holds a slash. The empty rest is the root meeting its own empty prefix.
        if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileStore::Join(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "/" + name;
}

std::string FileStore::Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileStore::Normal(const std::string& path) {
    bool absolute = false;  // every path here starts at the root
    std::string normal;
    for (const std::string_view part : SplitDosName(path, &absolute)) {
        if (part != ".") normal = Join(normal, std::string(part));
    }
    return normal;
}

size_t FileStore::ReadAt(const Node& file, int64_t position, uint8_t* out, size_t count) {
    if (position < 0 || position >= file.length) return 0;
    const size_t take =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), file.length - position));
    const auto stored = static_cast<int64_t>(file.bytes.size());
    // With 4 stored bytes and length 10, a read of 20 at position 2 takes 8: 2 are copied and 6
    // are zeros from the hole.
    const size_t fromBytes =
        position >= stored
            ? 0
            : static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(take), stored - position));
    if (fromBytes > 0) std::memcpy(out, file.bytes.data() + position, fromBytes);
    std::memset(out + fromBytes, 0, take - fromBytes);
    return take;
}

void FileStore::WriteAt(Node& file, int64_t position, const uint8_t* bytes, size_t count) {
    const auto end = static_cast<size_t>(position) + count;
    // The hole up to the write becomes stored zeros.
    if (file.bytes.size() < end) file.bytes.resize(end, '\0');
    std::memcpy(file.bytes.data() + position, bytes, count);
    // A write inside the hole must not shorten the file: with length 10, 2 bytes written at 6
    // leave 8 stored and the length at 10.
    file.length = std::max<int64_t>(file.length, static_cast<int64_t>(end));
}

void FileStore::Truncate(Node& file) {
    file.bytes.clear();
    // Clearing the bytes alone would leave a hole of the old length.
    file.length = 0;
}

}  // namespace vantrel
