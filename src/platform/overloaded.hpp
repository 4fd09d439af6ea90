// Overloaded{[](const A&) {...}, [](const B&) {...}}: one visitor for
// std::visit made of several lambdas.
#pragma once

namespace vurn {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Spelt out for compilers that do not deduce it for aggregates yet.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace vurn
