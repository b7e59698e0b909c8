// zel_kavrel: the icon side of the competitive layer model folder "Kavrel": the
// folder records, one icon definition per unit type with its creation dialog, the
// icon constructors, and the forms of the method icons.
#include <memory>

#include "vok_kavrel.h"
#include "zel_plugin.h"

namespace {

// The icons that register a method form.
enum : unsigned {
  // One bit per unit type, because makeIcon tests a row's mask against the bit of a single icon
  // with a bitwise and. The values must therefore stay distinct powers of two. No row of kForms
  // carries this bit, alone or in a group, so the CCFSCLM icon runs through the table without
  // registering a form; it needs the bit only as the argument that makeIcon expects.
  kCCFS = 1u << 0,
  kCCSRS = 1u << 1,
  kLWFS = 1u << 2,
  kLWSRS = 1u << 3,
  kALWFS = 1u << 4,
  kALWSRS = 1u << 5,
  // The layer-wise pair without adaption: 4 | 8 = 12. It serves methods whose form text is the
  // same for full and sparse random support.
  kLwUnits = kLWFS | kLWSRS,
  // The adaptive pair: 16 | 32 = 48. Rows with this mask alone cover prototypes, lambda values and
  // training, and also the adaptive wording of setters that the other types share.
  kAlwUnits = kALWFS | kALWSRS,
  // 12 | 48 = 60, the four types that are organised in layer classes. The cross-connection types
  // stay out, since their methods address single layers.
  kLwAlwUnits = kLwUnits | kAlwUnits,
  // The sparse random support types, 2 | 8 | 32 = 42. This group cuts across the pairs above and
  // is used for set:DynParams, whose message counts concern these three types.
  kSrsUnits = kCCSRS | kLWSRS | kALWSRS,
  // 2 | 60 = 62, which is each unit bit except kCCFS. A seventh type would need a new bit, 1u <<
  // 6, and would have to be added here to receive the common forms.
  kAllFive = kCCSRS | kLwAlwUnits,
};

// One row gives the form of one method for a set of icons. A path may occur in several rows when
// the text differs between types, but the masks of such rows must not overlap, or one icon would
// register two forms for the same method. For example, the three dynamicsOp rows have the masks 2,
// 8 and 32.
struct MethodForm {
  // Name of the method sub-unit. A colon separates the group from its member, so "get:Acts" is
  // Acts within "get". The row of a group stands before the rows of its members.
  const char* path;
  // Mask of one or more icon bits; the row applies to an icon when the two share a bit. A mask of
  // 0 would match no icon.
  unsigned icons;
  // Text of the form, with %n as line break. Many set rows exist twice merely because the pins are
  // written inp_0 for the CCSRS, LWFS and LWSRS icons and in_0 for the adaptive ones, so a change
  // of wording usually has to be made in both rows.
  const char* form;
};

// In the order of registration.
const MethodForm kForms[] = {
    {"adaptLayerWeights", kLwAlwUnits,
     "Makes one adaption step for the layer weights %nin_0: index of target layer class %nin_1: index of CLM-output class %n"},
    {"compare", kLwAlwUnits,
     "Compares a target labeling with a CLM-output labeling%nand returns the percentage of correct labeled features %nin_0[] : array of target labels %nin_1[] : array of CLM-output labels %nout_0  : percentage of correct labeled features %n"},
    {"compare2", kLwAlwUnits,
     "Compares a target labeling and corresponding target classes %nwith a CLM-output labeling and CLM-output classes %nand returns the percentage of correct labeled and classified features %nin_0[] : array of target labels %nin_1[] : array of target classes %nin_2[] : array of CLM-output labels %nin_3[] : array of CLM-output classes %nout_0  : percentage of correct labeled and classified features %n"},
    {"computeIA", kLWFS | kALWFS,
     "Precomputes all lateral interaction weights f^{alpha}_{r r'}%nin layer class alpha %nin_0: index of layer class alpha %n"},
    {"computeIAOp", kLWFS,
     "Sets all lateral interaction weights f^{alpha}_{r r'} in layer class alpha%nby appling the following unit that implements the interaction function %nin_0: index of layer class alpha %nin_1: computed lateral interaction weight f^{alpha}_{r r'} %nout_0[]: feature vector m_r %nout_1[]: feature vector m_{r'} %nout_2: index of layer class alpha %nout_3[]: ten dimensional vector of interaction parameters %n"},
    {"computeIAOp", kALWFS,
     "Sets all lateral interaction weights f^{alpha}_{r r'} in layer class alpha%nby appling the following unit that implements the proximity functions %nin_0: index of layer class alpha %nin_1[]: computed proximity vector d^{alpha}_{r r'} %nout_0[]: feature vector m_r %nout_1[]: feature vector m_{r'} %nout_2: index of layer class alpha %nout_3[]: ten dimensional vector of interaction parameters %n"},
    {"dynamics", kAllFive,
     "Iterates the CLM-dynamics %nin_0: number of neuron updates %n"},
    {"dynamicsOp", kCCSRS,
     "Iterates the CLM-dynamics by applying the following unit %nthat implements the interaction function %nin_0: number of neuron updates %nin_1: computed lateral interaction weight f^{alpha beta}_{r r'} %nout_0[]: feature vector m_r %nout_1[]: feature vector m_{r'} %nout_2: index of layer alpha %nout_3: index of layer beta %nout_4[]: ten dimensional vector of interaction parameters %n"},
    {"dynamicsOp", kLWSRS,
     "Iterates the CLM-dynamics by applying the following unit %nthat implements the interaction function %nin_0: number of neuron updates %nin_1: computed lateral interaction weight f^{alpha}_{r r'} %nout_0[]: feature vector m_r %nout_1[]: feature vector m_{r'} %nout_2: index of layer class alpha %nout_3[]: ten dimensional vector of interaction parameters %n"},
    {"dynamicsOp", kALWSRS,
     "Iterates the CLM-dynamics by applying the following unit %nthat implements the proximity functions %nin_0: number of neuron updates %nin_1[]: computed proximity vector d^{alpha}_{r r'} %nout_0[]: feature vector m_r %nout_1[]: feature vector m_{r'} %nout_2: index of layer class alpha %nout_3[]: ten dimensional vector of interaction parameters %n"},
    {"get", kAllFive,
     "Methods to read the state of the CLM %n"},
    {"get:Acts", kAllFive,
     "Returns activations x_{* alpha} in the specified layer alpha %nin_0 : index of layer alpha%nout_0[]: array with activities x_{* alpha} in the specified layer %n"},
    {"get:Assign", kAllFive,
     "Returns assignment hat{alpha}(r) of all features to their winning layer %nout_0[]: array with indices hat{alpha}(r) of winning layers %n"},
    {"get:Classes", kLwAlwUnits,
     "Returns classes of winning layers hat{alpha}(r) for all features %nout_0[]: array with layer class indices of winning layers %n"},
    {"get:DimOfProto", kAlwUnits,
     "Returns dimension of proximity space and prototypes %nout_0: dimension of proximity space and prototypes %n"},
    {"get:Feature", kCCSRS,
     "Returns specified feature vector m_r and it's interaction f_{r *}^{alpha beta} %n with the other features according to the two specified layers alpha and beta %nin_0: feature index r %nin_1: number of computed interaction with other features %nin_2: index alpha of the first layer %nin_3: index beta of the second layer %nout_0[]: feature vector m_r with index r=in_0 %nout_1[]: array of interactions f_{r *}^{alpha beta} %n         of feature r=in_0 in layers alpha=in_1 and beat=in_2 %n"},
    {"get:Feature", kLWFS | kALWFS,
     "Returns specified feature vector m_r and it's interaction f_{r *}^{alpha} %n with the other features according to the specified layer class alpha %nin_0: feature index r %nin_1: index alpha of the first layer %nout_0[]: feature vector m_r with index r=in_0 %nout_1[]: array of interactions f_{r *}^{alpha beta} %n         of feature r=in_0 in layers alpha=in_1 and beat=in_2 %n"},
    {"get:Feature", kLWSRS,
     "Returns specified feature vector m_r and it's interaction f_{r *}^{alpha} %n with the other features according to the specified layer class alpha %nin_0: feature index r %nin_1: index alpha of the first layer %nin_2: number of computed lateral interaction weights %nout_0[]: feature vector m_r with index r=in_0 %nout_1[]: array of interactions f_{r *}^{alpha beta} %n         of feature r=in_0 in layers alpha=in_1 and beat=in_2 %n"},
    {"get:Feature", kALWSRS,
     "Returns specified feature vector m_r and it's interaction f_{r *}^{alpha} %n with the other features according to the specified layer class alpha %nin_0: feature index r %nin_1: index alpha of the first layer %nin_2: number of computed laterl interaction weights f_{r *}^{alpha} %nout_0[]: feature vector m_r with index r=in_0 %nout_1[]: array of interactions f_{r *}^{alpha beta} %n         of feature r=in_0 in layers alpha=in_1 and beat=in_2 %n"},
    {"get:IACoef", kAlwUnits,
     "Returns interaction coefficient of specified prototype %nin layer class alpha %nin_0: index alpha of layer class %nin_1: index j of prototype %nout_0: coefficient c_j %nout_1: coefficient c_j^+ %nout_2: coefficient c_j^- %n"},
    {"get:Lambda", kAlwUnits,
     "Returns lambda values and their upper and lower bound %nfor all layer classes %nout_0[]: vector of lambda values %nout_1[]: vector of upper lambda bounds %nout_2[]: vector of lower lambda bounds %n"},
    {"get:LayerWeights", kLwAlwUnits,
     "Returns vector of layer weights for the %ndifferent layer classes %nin_0[]: vector of layer weights %n"},
    {"get:NumOfFeat", kLwAlwUnits,
     "Returns number of features N %nin_0: number of feature N %n"},
    {"get:NumOfLayer", kLwAlwUnits,
     "Returns number of layer L %nin_0: number of layer L %n"},
    {"get:NumOfLayerClasses", kLwAlwUnits,
     "Returns number of different layer classes %nin_0: number of different layer classes %n"},
    {"get:NumOfProto", kAlwUnits,
     "Returns number of prototypes in layer class alpha %nin_0: index of layer class alpha %nout_0: number of prototypes in layer class alpha %n"},
    {"get:ProtoComp", kAlwUnits,
     "Returns specified component of a prototype vector %nin_0: index of layer class alpha %nin_1: index of prototype j %nin_2: index of prototype component %nout_0: value of prototype component %n"},
    {"get:Scale", kAlwUnits,
     "Returns scaling factor a_p of specified component the proximity space %nin_0: index of layer class alpha %nin_1: index of proximity space component %nout_0: scaling factor a_p %n"},
    {"get:WinnerActs", kAllFive,
     "Returns activation of winning layer for each feature %nout_0[]: array of activations in the winning layers for each feature %n"},
    {"initActs", kAllFive,
     "Initializes randomly the activities of all neurons x_{r alpha} %n"},
    {"initLayerWeights", kLwAlwUnits,
     "Sets all layerweights initially to one %n"},
    {"set", kAllFive,
     "Methods to set the state of the CLM %n"},
    {"set:Attention", kCCSRS | kLwUnits,
     "Sets attention values p_r for each feature %ninp_0[]: array with attention values p_r %n"},
    {"set:Attention", kAlwUnits,
     "Sets attention values p_r for each feature %nin_0[]: array with attention values p_r %n"},
    {"set:Binary", kCCSRS | kLwUnits,
     "Sets flag for binary interaction weights %ninp_0: flag for binary interactions %n       1: lateral interaction weights are binarized %n       0: lateral interaction are unchanged %n"},
    {"set:Binary", kAlwUnits,
     "Sets flag for binary interaction weights %nin_0: flag for binary interactions %n      1: lateral interaction weights are binarized %n      0: lateral interaction are unchanged %n"},
    {"set:BG", kCCSRS | kLwUnits,
     "Sets parameters of the background layer %ninp_0: flag for the usage of the background layer %n       1: background layer is used %n       0: background layer is not used %ninp_1: strength of self-interaction m in the background layer %n"},
    {"set:BG", kAlwUnits,
     "Sets parameters of the background layer %nin_0: flag for the usage of the background layer %n      1: background layer is used %n      0: background layer is not used %nin_1: strength of self-interaction m in the background layer %n"},
    {"set:DynParams", kSrsUnits,
     "Sets parameters for the simulation of the CLM-dynamics %ninp_0: number of messages a neuron must receive before update %ninp_1: number of messages a neruon sends to other neurons %n"},
    {"set:FeatComp", kCCSRS | kLwUnits,
     "Sets one component for all features %ninp_0: index of the feature component %ninp_1[]: array of component inp_0 for all features %n"},
    {"set:FeatComp", kAlwUnits,
     "Sets one component for all features %nin_0: index of the feature component %nin_1[]: array of component inp_0 for all features %n"},
    {"set:Feature", kCCSRS | kLwUnits,
     "Sets a specified feature vector m_r %ninp_0: index of the feature vector r %ninp_1[]: new feature vector m_r %n"},
    {"set:Feature", kAlwUnits,
     "Sets a specified feature vector m_r %nin_0: index of the feature vector r %nin_1[]: new feature vector m_r %n"},
    {"set:IACoef", kAlwUnits,
     "Sets interaction coefficient of specified prototype %nin layer class alpha %nin_0: index alpha of layer class %nin_1: index j of prototype %nout_0: coefficient c_j %nout_1: coefficient c_j^+ %nout_2: coefficient c_j^- %n"},
    {"set:IAParams", kCCSRS,
     "Sets ten optional parameters to configure the interaction function %ninp_0[]: ten dimensional vector of interaction parameters %n"},
    {"set:IAParams", kLwUnits,
     "Sets ten optional parameters to configure the interaction function %nin layer class alpha %ninp_0: index of layer class alpha %ninp_1[]: ten dimensional vector of interaction parameters %n"},
    {"set:IAParams", kAlwUnits,
     "Sets ten optional parameters to configure the interaction function %nin layer class alpha %nin_0: index of layer class alpha %nin_1[]: ten dimensional vector of interaction parameters %n"},
    {"set:J", kCCSRS | kLwUnits,
     "Sets vertical inhibition J %ninp_0: strength of vertical inhibition J%n"},
    {"set:J", kAlwUnits,
     "Sets vertical inhibition J %nin_0: strength of vertical inhibition J%n"},
    {"set:Label", kAlwUnits,
     "Sets target labeling hat{alpha}(r) for all features %nin_0[]: array of target labels hat{alpha}(r) %n"},
    {"set:Lambda", kAlwUnits,
     "Sets lambda value for layer class alpha %nin_0: index of layer class alpha %nin_1: new lambda value of layer class alpha %n"},
    {"set:LayerWeights", kLwUnits,
     "Sets layer weights for all layer classes %ninp_0[]: vector of layer weights%n"},
    {"set:LayerWeights", kAlwUnits,
     "Sets layer weights for all layer classes %nin_0[]: vector of layer weights%n"},
    {"set:NumOfLayer", kLwUnits,
     "Sets number of layers for each layer class %ninp_0[]: vector of number of layer per layer class %n"},
    {"set:NumOfLayer", kAlwUnits,
     "Sets number of layers for each layer class %nin_0[]: vector of number of layer per layer class %n"},
    {"set:NumOfFeat", kLwUnits,
     "Sets number of features N %ninp_0: number of feature %n"},
    {"set:NumOfFeat", kAlwUnits,
     "Sets number of features N %nin_0: number of feature %n"},
    {"set:NumOfProto", kAlwUnits,
     "Sets number of prototypes in layer class alpha %nin_0: index of layer class alpha %nin_1: new number of prototypes in layer class alpha %n"},
    {"set:ProtoComp", kAlwUnits,
     "Set specified component of a prototype vector %nin_0: index of layer class alpha %nin_1: index of prototype j %nin_2: index of prototype component %nin_3: new prototype component %n"},
    {"set:Sig", kCCSRS | kLwUnits,
     "Sets bias values h_r for all features %ninp_0[]: array of bias values h_r %n"},
    {"set:Sig", kAlwUnits,
     "Sets bias values h_r for all features %nin_0[]: array of bias values h_r %n"},
    {"set:T", kCCSRS | kLwUnits,
     "Sets self-inhibitory pseudo-temperature T for annealing %ninp_0: self-inhibitory pseudo-temperature %n"},
    {"set:T", kAlwUnits,
     "Sets self-inhibitory pseudo-temperature T for annealing %nin_0: self-inhibitory pseudo-temperature %n"},
    {"train", kAlwUnits,
     "trains interaction function of layer class alpha %nwith K basis functions %nin_0: index of layer class alpha %nin_1: number of basis functions K %nin_2: number of learning steps per learning phase %n"},
    {"trainOp", kAlwUnits,
     "trains interaction function of layer class alpha %nwith K basis functions by appling the following unit %nthat implements the proximity functions %nin_0: index of layer class alpha %nin_1: number of basis functions K %nin_2: number of learning steps per learning phase %nin_3[]: computed proximity vector d^{alpha}_{r r'} %nout_0[]: feature vector m_r %nout_1[]: feature vector m_{r'} %nout_2: index of layer class alpha %nout_3[]: ten dimensional vector of interaction parameters %n"},
};

// Consists of just the button row that also ends the creation dialogs, with no input item. All six
// icon records share it as their second dialog.
const char kNoParameters[] = " %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// The items are numbered from 0 in the order they stand in the text, and makeIcon reads them by
// number: 0 is the feature type, 1 to 10 the parameters, 11 the maximal number of features and 12
// the number of layers. An item inserted or moved before the button row shifts the later numbers
// and must be matched in makeIcon. The six creation dialogs have to keep this one layout, because
// they are all read by the same code.
const char kFmt_CCFSCLM[] =
    " Cross-Connection-Full-Support-Competitive-Layer-Model %n Unit CCFSCLM - class container %n Feature type:                %0:1:0:15b%lExtern~IA|Index %n Feature paramters:           %1f %1f %1f %1f %1f %n                              %1f %1f %1f %1f %1f %n Maximal number of features:  %100i %n Number of layers:            %10i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Same items as the CCFSCLM dialog; the texts differ only in the title and the unit name. Item 12
// again counts single layers.
const char kFmt_CCSRSCLM[] =
    " Cross-Connection-Sparse-Random-Support-Competitive-Layer-Model %n Unit CCSRSCLM - class container %n Feature type:                %0:1:0:15b%lExtern~IA|Index %n Feature paramters:           %1f %1f %1f %1f %1f %n                              %1f %1f %1f %1f %1f %n Maximal number of features:  %100i %n Number of layers:            %10i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Here item 12 asks for layer classes, not layers. How many layers each class has is not asked; it
// is given later by set:NumOfLayer, which takes one number per class.
const char kFmt_LWFSCLM[] =
    " Layer-Wise-Full-Support-Competitive-Layer-Model %n Unit LWFSCLM - class container %n Feature type:                %0:1:0:15b%lExtern~IA|Point %n Feature paramters:           %1f %1f %1f %1f %1f %n                              %1f %1f %1f %1f %1f %n Maximal number of features:  %100i %n Number of layer classes:     %1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Matches the LWFSCLM dialog item by item. The message counts of the sparse dynamics are no part
// of the dialog and are set through set:DynParams.
const char kFmt_LWSRSCLM[] =
    " Layer-Wise-Sparse-Random-Support-Competitive-Layer-Model %n Unit LWSRSCLM - class container %n Feature type:                %0:1:0:15b%lExtern~IA|Point %n Feature paramters:           %1f %1f %1f %1f %1f %n                              %1f %1f %1f %1f %1f %n Maximal number of features:  %100i %n Number of layer classes:     %1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// The adaptive types offer six feature types instead of two, so the choice item reads %0:5:0:15b
// where the others have %0:1:0:15b. The second number is one less than the count of labels in each
// dialog; keep the two in step when a label is added or dropped. It is still a single item, so the
// numbers of the later ones do not change.
const char kFmt_ALWFSCLM[] =
    " Adaptive-Layer-Wise-Full-Support-Competitive-Layer-Model %n Unit ALWFSCLM - class container %n Feature type:                %0:5:0:15b%lExtern~IA|Point|Color|Gabor|Oriented~edge|Directed~edge %n Feature paramters:           %1f %1f %1f %1f %1f %n                              %1f %1f %1f %1f %1f %n Maximal number of features:  %100i %n Number of layer classes:     %1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";
// Offers the same six feature types as the ALWFSCLM dialog, so a change to the list of labels
// belongs in both strings.
const char kFmt_ALWSRSCLM[] =
    " Adaptive-Layer-Wise-Sparse-Random-Support-Competitive-Layer-Model %n Unit ALWSRSCLM - class container %n Feature type:                %0:5:0:15b%lExtern~IA|Point|Color|Gabor|Oriented~edge|Directed~edge %n Feature paramters:           %1f %1f %1f %1f %1f %n                              %1f %1f %1f %1f %1f %n Maximal number of features:  %100i %n Number of layer classes:     %1i %n %[%0:1:0:10d %l`Cancel%d%l`Ok%]%H ";

// Common signature of the six vok_ constructors, in the order maxNumOfFeat, featureType,
// numOfLayers, params, host. The first three are plain ints, so the compiler does not notice if
// two of them are swapped.
typedef def_unittype* (*UnitConstructor)(int, int, int, float*, def_unittype*);

// Reads the creation dialog, builds the unit and registers the icon's method forms
// (also when no unit was made).
unitptr makeIcon(UnitConstructor make, unsigned icon, unitptr host) {
  // The dialog reads, the construction and the registration all happen inside the guarded call,
  // and the lambda's result is the unit or null. The return type is spelled out as unitptr since
  // the bare nullptr could not supply it.
  return zel_plugin_guard<unitptr>("Kavrel", nullptr, [&] {
    // The array lives only as long as this lambda call and is released on each way out, an
    // exception included. That is enough because the network keeps its own copy of the ten values;
    // a constructor that stored the pointer would be left with a dangling one.
    std::unique_ptr<float[]> params(new float[10]);
    // Item 0 is the feature type, so the parameters sit one place further on: params[0] comes from
    // item 1 and params[9] from item 10.
    for (int k = 0; k < 10; ++k) params[static_cast<std::size_t>(k)] = FVAL(k + 1);
    // The arguments follow the constructor's order, not the dialog's: item 11 (maximal number of
    // features) comes first, then item 0 (feature type), then item 12 (layers or layer classes,
    // depending on the type). The result may be null and is not tested here.
    unitptr u = make(IVAL(11), IVAL(0), IVAL(12), params.get(), host);
    // Goes through the whole table in its order and picks the rows by bit. For LWSRSCLM the icon
    // is 8: of the dynamicsOp rows with masks 2, 8 and 32 only the second gives a nonzero result,
    // while the row for dynamics matches through 62 & 8 = 8. The loop does not use u, so a null
    // unit does no harm to it.
    for (const MethodForm& f : kForms)
      if (f.icons & icon) zel_iconform_for_method(f.path, f.form, nullptr, nullptr);
    // A null from the constructor is passed on unchanged, so the caller has to expect it.
    return u;
  });
}

// Ignores its arguments and reports 1 without reading a dialog item or touching the unit. The
// second function of each icon ends here, so values given at creation are changed later through
// the set methods, not through a second dialog.
int noParameters(int, int, VokIconDef_*, unitptr) { return 1; }

}  // namespace

// The constructor, the second-dialog function (no Parameters dialog) and the
// definition record of one icon.
#define KAVREL_ICON(NAME, BIT)                                                             \
  static unitptr _fun1_##NAME(int, int, VokIconDef_*, unitptr host) {                      \
    return makeIcon(vok_##NAME, BIT, host);                                                \
  }                                                                                        \
  static int _fun2_##NAME(int entries, int fields, VokIconDef_* def, unitptr unit) {        \
    return noParameters(entries, fields, def, unit);                                       \
  }                                                                                        \
  extern "C" {                                                                             \
  ZEL_PLUGIN_API VokIconDef_ ICONDEF_##NAME = {                                            \
      0, _fun1_##NAME, _fun2_##NAME, kFmt_##NAME, kNoParameters, #NAME, #NAME, 0};         \
  }

// The macro pastes NAME into vok_NAME, kFmt_NAME and ICONDEF_NAME, so a new icon needs a
// constructor and a dialog string of matching names before its line here. NAME and BIT are paired
// by hand: a wrong bit still compiles but registers the method forms of another type. These lines
// must also stand before the folder table, which takes the addresses of the records they define.
KAVREL_ICON(CCFSCLM, kCCFS)
KAVREL_ICON(CCSRSCLM, kCCSRS)
KAVREL_ICON(LWFSCLM, kLWFS)
KAVREL_ICON(LWSRSCLM, kLWSRS)
KAVREL_ICON(ALWFSCLM, kALWFS)
KAVREL_ICON(ALWSRSCLM, kALWSRS)

#define KAVREL_ROW(NAME) {"Kavrel", #NAME, &ICONDEF_##NAME, 0, 0}

extern "C" {

// One row per icon, each pointing to the record defined above under the same name. The closing row
// has a null pointer in place of a record address; the length of the array is not handed on with
// it, so new rows go before that one. An icon that is defined but has no row here is not listed in
// the folder.
ZEL_PLUGIN_API ZelIconRow gasIconsOfFolder_Kavrel[] = {
    KAVREL_ROW(CCFSCLM), KAVREL_ROW(CCSRSCLM), KAVREL_ROW(LWFSCLM), KAVREL_ROW(LWSRSCLM),
    KAVREL_ROW(ALWFSCLM), KAVREL_ROW(ALWSRSCLM), {"", "", 0, 0, 0}};

// Ties the folder name to its icon table. The same name stands in the first field of each icon row
// and in the guard call of makeIcon, so renaming the folder means changing all three places. The
// record has C linkage, which keeps its symbol name free of C++ mangling.
ZEL_PLUGIN_API ZelFolderRecord gsFolder_Kavrel = {0, "Kavrel", gasIconsOfFolder_Kavrel};

// Both fields take the same macro, which is expanded when this file is compiled. The record thus
// keeps the version text the folder was built with, and changes only when the file is compiled
// again.
ZEL_PLUGIN_API ZelVersionRecord Zel_V_of_Kavrel = {ZEL_VERSION_TEXT, ZEL_VERSION_TEXT};

}  // extern "C"
