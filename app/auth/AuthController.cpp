#include "AuthController.h"

namespace brivon {

const state::NotifierProvider<AuthController> authProvider{"auth"};

}  // namespace brivon
