/*
 * Keeps one process-wide table from path strings to nodes and turns such strings back into living
 * nodes. Registration fills the table; resolve() tries the whole path there, then shorter and
 * shorter prefixes, and last searches the world's trees breadth first. The table holds weak
 * pointers, so registering a node does not keep it alive, and lookups must check that an entry
 * still leads to a usable node. Nothing here locks, so calls must not overlap across threads.
 */
#include "engine/node_paths.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>

namespace ma {

namespace {

struct Entry {
    std::weak_ptr<Node> node;
    const void* owner = nullptr;
    // Registration number, from which pathOf() picks the smallest. Adding a path again gives it a
    // new number, which puts it behind the node's other paths.
    uint64_t order = 0;
};

struct Registry {
    // The transparent comparison lets find() take a string_view without building a string, and the
    // key order is what makes paths() sorted.
    std::map<std::string, Entry, std::less<>> entries;
    uint64_t next = 0;

    void prune() {
        std::erase_if(entries, [](const auto& kv) {
            auto n = kv.second.node.lock();
            // A destroyed node can still be locked while something else holds it, so expiry alone
            // is not enough.
            return !n || n->destroyed();
        });
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

Node::Ptr liveNode(const Entry& e) {
    auto n = e.node.lock();
    return n && !n->destroyed() ? n : nullptr;
}

/// The index-th node named `name` below `from` (excluding it), breadth first.
Node::Ptr findBelow(const Node& from, const std::string& name, int index) {
    std::deque<const Node*> queue{&from};
    int seen = 0;
    while (!queue.empty()) {
        const Node* n = queue.front();
        queue.pop_front();
        for (auto& c : n->children()) {
            // Skipping a destroyed node also leaves out everything below it, as it is never
            // queued.
            if (c->destroyed()) continue;
            // The counter moves only on a name match. For index 1 the first match compares 0 with
            // 1 and is queued like other nodes, so its descendants are searched too; the second
            // match is returned.
            if (c->name == name && seen++ == index) return c;
            queue.push_back(c.get());
        }
    }
    return nullptr;
}

// When the direct children hold too few matches, findBelow() counts again from zero, direct
// children included. For "a[1]" with one direct child "a" and another deeper down, the second pass
// counts the direct one as 0 and returns the deeper one.
Node::Ptr childByName(const Node& parent, const NodePaths::Segment& s) {
    int seen = 0;
    for (auto& c : parent.children())
        if (!c->destroyed() && c->name == s.name && seen++ == s.index) return c;
    return findBelow(parent, s.name, s.index);
}

// `from` is how many leading segments `node` already stands for; when it equals the segment count,
// the node itself is the answer.
Node::Ptr walk(Node::Ptr node, const std::vector<NodePaths::Segment>& segs, size_t from) {
    for (size_t i = from; node && i < segs.size(); ++i) node = childByName(*node, segs[i]);
    return node;
}

}  // namespace

void NodePaths::add(const std::string& path, const Node::Ptr& node, const void* owner) {
    if (path.empty() || !node) return;
    auto& r = registry();
    r.prune();
    r.entries[path] = Entry{node, owner, r.next++};
}

void NodePaths::addArray(const std::string& base, const std::vector<Node::Ptr>& nodes,
                         const void* owner) {
    // Null elements are skipped but keep their place: {a, null, b} registers base[0] and base[2].
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i]) add(base + "[" + std::to_string(i) + "]", nodes[i], owner);
}

void NodePaths::remove(const std::string& path) {
    registry().entries.erase(path);
}

void NodePaths::removeOwner(const void* owner) {
    // Null is the default owner, so going on would drop all entries registered without one.
    if (!owner) return;
    std::erase_if(registry().entries, [owner](const auto& kv) { return kv.second.owner == owner; });
}

void NodePaths::clear() {
    registry().entries.clear();
}

Node::Ptr NodePaths::registered(const std::string& path) {
    auto& r = registry();
    auto it = r.entries.find(path);
    return it == r.entries.end() ? nullptr : liveNode(it->second);
}

std::string NodePaths::pathOf(const Node* node) {
    if (!node) return {};
    const std::string* best = nullptr;
    uint64_t bestOrder = 0;
    for (auto& [path, e] : registry().entries) {
        auto n = liveNode(e);
        // `best` points at a key inside the map, which stays valid because the loop does not
        // change the map.
        if (n.get() == node && (!best || e.order < bestOrder)) {
            best = &path;
            bestOrder = e.order;
        }
    }
    return best ? *best : std::string();
}

std::vector<std::string> NodePaths::paths() {
    registry().prune();
    std::vector<std::string> out;
    for (auto& [path, e] : registry().entries) out.push_back(path);
    return out;
}

namespace {
/// One segment of a path, "name" or "name[i]": false when it is empty or its bracket is bad.
bool parseSegment(std::string_view seg, std::string_view& name, int& index) {
    if (seg.empty()) return false;
    index = 0;
    size_t open = seg.find('[');
    if (open == std::string_view::npos) {
        if (seg.find(']') != std::string_view::npos) return false;
        name = seg;
        return true;
    }
    if (open == 0 || seg.back() != ']') return false;
    // For "b[12]" the bracket is at 1 and the size is 5, which leaves 5 - 1 - 2 = 2 characters,
    // "12".
    std::string_view digits = seg.substr(open + 1, seg.size() - open - 2);
    // Six digits at most, so the value stays far inside an int.
    if (digits.empty() || digits.size() > 6) return false;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The end check refuses "1x" and the "1][2" left from "a[1][2]"; from_chars accepts a minus
    // sign, so negatives are refused separately.
    if (r.ec != std::errc{} || r.ptr != digits.data() + digits.size() || index < 0) return false;
    name = seg.substr(0, open);
    return true;
}

/// Calls `each(name, index)` for every segment of the path; false when one is malformed.
template <class Each>
bool forEachSegment(std::string_view path, Each&& each) {
    size_t start = 0;
    // The bound includes the end so that an empty path or a trailing slash yields an empty
    // segment, which is refused: in "a/" the second round starts at 2, the size.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view name;
        int index = 0;
        if (!parseSegment(
                path.substr(start, slash == std::string_view::npos ? slash : slash - start), name,
                index))
            return false;
        each(name, index);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}
}  // namespace

// On failure `out` may still hold the segments before the bad one, so use it only when the result
// is true.
bool NodePaths::split(std::string_view path, std::vector<Segment>& out) {
    out.clear();
    const bool ok = forEachSegment(path, [&](std::string_view name, int index) {
        out.push_back({std::string(name), index});
    });
    return ok && !out.empty();
}

Node::Ptr NodePaths::resolve(const World& world, std::string_view path) {
    // A malformed path resolves to nothing, even when it was registered as it is. The check
    // builds nothing: the driver resolves a registered path on nearly every command, and
    // only a path that is not registered needs its segments.
    if (!forEachSegment(path, [](std::string_view, int) {})) return nullptr;
    auto& r = registry();
    if (auto it = r.entries.find(path); it != r.entries.end())
        if (auto n = liveNode(it->second)) return n;
    std::vector<Segment> segs;
    split(path, segs);

    // Longest registered prefix, then child names. Registered keys keep their "[i]".
    std::vector<size_t> slashes;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '/') slashes.push_back(i);
    // `count` is also the number of segments in the prefix. For "a/b/c" it tries "a/b" and walks
    // from segment 2, then "a" and walks from segment 1. A prefix whose walk fails does not end
    // the search.
    for (size_t count = slashes.size(); count >= 1; --count) {
        auto it = r.entries.find(path.substr(0, slashes[count - 1]));
        if (it != r.entries.end())
            if (auto n = liveNode(it->second))
                if (auto found = walk(n, segs, count)) return found;
    }

    // By name in the world.
    Node::Ptr first;
    // Both roots share one queue and one count, so matches are numbered level by level across the
    // two trees. The roots' own names are not compared.
    int seen = 0;
    std::deque<Node::Ptr> queue;
    for (auto* root : {&world.sceneRoot(), &world.persistentRoot()})
        if (*root) queue.push_back(*root);
    while (!queue.empty() && !first) {
        auto n = queue.front();
        queue.pop_front();
        for (auto& c : n->children()) {
            if (c->destroyed()) continue;
            if (c->name == segs[0].name && seen++ == segs[0].index) {
                first = c;
                break;
            }
            queue.push_back(c);
        }
    }
    return first ? walk(first, segs, 1) : nullptr;
}

}  // namespace ma
