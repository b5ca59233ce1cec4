// The number of a new default name ("New job 3"): the smallest positive number
// that no element's name of the form "<base text> <number>" uses yet.
#pragma once

#include <string>

#include "framework/containers/CollectionWalks.h"
#include "framework/errors/GeneralError.h"

class GetMaxIndexForName_Functor {
 public:
  // The name of one element of the walked container.
  using NameOfElement = std::string (*)(const DaValue& element);

  // `numbers` is an empty list that gathers the numbers in use.
  GetMaxIndexForName_Functor(std::string baseText, NameOfElement nameOf, CTTPtr<CUnivList> numbers);

  // Notes the number of a name made of the base text and decimal digits (none
  // count as 0), white space around the digits allowed.
  void operator()(const DaValue& element);
  // The smallest positive number not noted; 1 when none was.
  int64_t Result();

 private:
  std::string m_StrBaseText;
  NameOfElement m_pNameOf;
  CTTPtr<CUnivList> m_pNumbers;
};

// Hands every element of the container to the functor; a null element is a
// general error that ends the walk.
template <typename Container, typename H>
void ForEachNameNumber(CTTPtr<Container, H>& container, GetMaxIndexForName_Functor& functor) {
  qv::detail::WalkElements(container, [&](Position, const DaValue& element) {
    if (element.IsNotNull())
      functor(element);
    else
      QV_GENERAL_ERROR("GetMaxIndexForName_Functor::operator ()");
    return true;
  });
}
