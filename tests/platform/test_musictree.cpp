// The tree helpers every kind may call: the root of a node and whether a node
// lies inside another's subtree.
#include <gtest/gtest.h>

#include "abstrmusicobject.h"
#include "fakemusicobject.h"

TEST(MusicTree, AnAncestorHoldsItsSubtreeButTheRootOnlyItself)
{
    // Two levels hang under canon (inner, then deeper), while outside is canon's sibling adopted
    // straight by root; every case is judged against this shape.
    FakeMusicObject root, canon, inner, deeper, outside;
    root.Adopt(canon);
    root.Adopt(outside);
    canon.Adopt(inner);
    inner.Adopt(deeper);
    struct Case {
        const char* name;
        TAbstrMusicObject* ancestor;
        TAbstrMusicObject* object;
        bool expected;
    };
    // The root counts as an ancestor only of itself: nodes adopted by it, directly or deeper, are
    // not in its subtree, unlike canon's.
    const Case cases[] = {
        {"a node is its own ancestor", &inner, &inner, true},
        {"the root is its own ancestor", &root, &root, true},
        {"null is in no subtree", &canon, nullptr, false},
        {"a child of the container", &canon, &inner, true},
        {"a grandchild of the container", &canon, &deeper, true},
        {"a sibling of the container", &canon, &outside, false},
        {"the container's parent", &canon, &root, false},
        {"a track below the root", &root, &outside, false},
        {"a grandchild below the root", &root, &deeper, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAncestorObject(c.ancestor, c.object), c.expected) << c.name;
    // From deeper, three adoptions below root, RootOf still answers root.
    EXPECT_EQ(RootOf(&deeper), &root);
}
