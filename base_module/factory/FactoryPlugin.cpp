// A factory plug-in "<Class>Factory.so" for one library class, chosen when
// compiling: ML_FACTORY_CLASS names the class template, ML_FACTORY_HEADER its
// header.
#include ML_FACTORY_HEADER

extern "C" {

__attribute__((visibility("default"))) CObject<float>* create_float() {
  return new ML_FACTORY_CLASS<float>();
}

__attribute__((visibility("default"))) CObject<double>* create_double() {
  return new ML_FACTORY_CLASS<double>();
}
}
