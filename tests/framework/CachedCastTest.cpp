#include <gtest/gtest.h>

#include <thread>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/core/CachedCast.h"

namespace {

struct Root {
  virtual ~Root() = default;
};
struct Middle : Root {};
struct Leaf : Middle {};
struct Other : Root {};
struct Side {
  virtual ~Side() = default;
  int side = 0;
};
// Side sits at a distance from the start: casts to and from it move the pointer.
struct Joined : Side, Leaf {};
// Two Root subobjects: the answer depends on which one the cast starts from.
struct Twice : Middle, Other {};

// Every answer is dynamic_cast's, whatever order the types come in and
// however often one slot is taken by another type.
TEST(CachedCast, AnswersAsDynamicCastDoes) {
  Leaf leaf;
  Other other;
  Joined joined;
  Twice twice;
  Root* const sources[] = {&leaf, &other, static_cast<Leaf*>(&joined), static_cast<Middle*>(&twice),
                           static_cast<Other*>(&twice)};
  for (int round = 0; round < 3; ++round)
    for (Root* source : sources) {
      EXPECT_EQ(CachedCast<Middle>(source), dynamic_cast<Middle*>(source));
      EXPECT_EQ(CachedCast<Leaf>(source), dynamic_cast<Leaf*>(source));
      EXPECT_EQ(CachedCast<Side>(source), dynamic_cast<Side*>(source));
      EXPECT_EQ(CachedCast<Other>(source), dynamic_cast<Other*>(source));
      // To the object's own class: from a base at a distance, and from one
      // of two bases of one type.
      EXPECT_EQ(CachedCast<Joined>(source), dynamic_cast<Joined*>(source));
      EXPECT_EQ(CachedCast<Twice>(source), dynamic_cast<Twice*>(source));
      EXPECT_EQ(CachedCast<const Leaf>(static_cast<const Root*>(source)),
                dynamic_cast<const Leaf*>(source));
    }
  Side* side = &joined;
  EXPECT_EQ(CachedCast<Leaf>(side), static_cast<Leaf*>(&joined));
  EXPECT_EQ(CachedCast<Leaf>(static_cast<Root*>(nullptr)), nullptr);
}

// Many casts: objects of several dynamic types, each cast to several target
// types. Their type descriptions and the targets' tags lie close together,
// as those of types declared together do.
template <int N>
struct Face {
  virtual ~Face() = default;
};
constexpr int kFaces = 8;
constexpr int kShapes = 8;
template <int... N>
struct Faces : Face<N>... {};
template <int... N>
Faces<N...> FacesOf(std::integer_sequence<int, N...>);
using AllFaces = decltype(FacesOf(std::make_integer_sequence<int, kFaces>{}));
template <int Shape>
struct Shaped : AllFaces {};

struct Cast {
  bool (*answersRightly)();  // casts its object from its first face
  const std::type_info* type;
  const void* tag;
};

template <int Shape, int... N>
void AddCastsOf(std::vector<Cast>& casts, std::integer_sequence<int, N...>) {
  static Shaped<Shape> object;
  (casts.push_back({[] {
                      Face<0>* from = &object;
                      return CachedCast<Face<N>>(from) == static_cast<Face<N>*>(&object);
                    },
                    &typeid(object), &qv::casts::kTargetTag<Face<N>>}),
   ...);
}
template <int... Shape>
std::vector<Cast> CastsOf(std::integer_sequence<int, Shape...>) {
  std::vector<Cast> casts;
  (AddCastsOf<Shape>(casts, std::make_integer_sequence<int, kFaces>{}), ...);
  return casts;
}

bool Kept(const Cast& cast) {
  for (size_t slot = 0; slot < qv::casts::kAnswers; ++slot)
    if (qv::casts::t_pAnswers[slot].type == cast.type &&
        qv::casts::t_pAnswers[slot].target == cast.tag)
      return true;
  return false;
}

// A loop that makes two casts in turn finds both answers kept, for every two
// of many casts: two answers that fall on the same place of the table must
// not take it from each other, or every cast of such a loop walks the class
// chain again.
TEST(CachedCast, TwoCastsMadeInTurnKeepBothAnswers) {
  const std::vector<Cast> casts = CastsOf(std::make_integer_sequence<int, kShapes>{});
  int evicting = 0;
  for (size_t first = 0; first < casts.size(); ++first)
    for (size_t second = first + 1; second < casts.size(); ++second) {
      for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(casts[first].answersRightly());
        ASSERT_TRUE(casts[second].answersRightly());
      }
      ASSERT_NE(qv::casts::t_pAnswers, nullptr);
      if (!Kept(casts[first]) || !Kept(casts[second])) ++evicting;
    }
  EXPECT_EQ(evicting, 0);
}

TEST(CachedCast, EachThreadKeepsItsOwnAnswers) {
  Leaf leaf;
  Other other;
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) {
      EXPECT_EQ(CachedCast<Leaf>(static_cast<Root*>(&other)), nullptr);
      EXPECT_EQ(CachedCast<Leaf>(static_cast<Root*>(&leaf)), &leaf);
    }
  });
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(CachedCast<Leaf>(static_cast<Root*>(&leaf)), &leaf);
    EXPECT_EQ(CachedCast<Leaf>(static_cast<Root*>(&other)), nullptr);
  }
  worker.join();
}

template <int N>
struct Numbered : Root {};

// More answers than the table holds (48 types, each cast to all 48), so that
// many share a slot and answers are found in either way of a slot and pushed
// out of it; 200 types took over a minute to compile.
template <int... N>
void CastEachToEach(std::integer_sequence<int, N...>) {
  std::tuple<Numbered<N>...> objects;
  Root* const sources[] = {&std::get<N>(objects)...};
  for (int round = 0; round < 3; ++round)
    for (size_t from = 0; from < sizeof...(N); ++from) {
      size_t to = 0;
      const bool right[] = {(CachedCast<Numbered<N>>(sources[from]) ==
                             (from == to++ ? &std::get<N>(objects) : nullptr))...};
      for (size_t i = 0; i < sizeof...(N); ++i)
        EXPECT_TRUE(right[i]) << "from " << from << " to " << i << " in round " << round;
    }
}

TEST(CachedCast, AnswersAsDynamicCastDoesWhenManyCastsShareSlots) {
  CastEachToEach(std::make_integer_sequence<int, 48>());
}

}  // namespace
