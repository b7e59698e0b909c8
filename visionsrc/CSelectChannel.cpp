#include "CSelectChannel.h"

template class CSelectChannel<unsigned char>;
template class CSelectChannel<unsigned short>;
template class CSelectChannel<float>;
