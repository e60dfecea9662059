/*
 * Maps a status code to a string literal through one switch with no stored state, so calls need no
 * setup or order and callers must not free or modify the result.
 */
#include "platform/d3d8/error_text.h"

namespace d3d8 {

const char* ErrorDescription(HRESULT code) {
    // The labels work because MakeHResult is constexpr. Two labels with equal values would not
    // compile, so D3D_OK also stands for S_OK.
    switch (code) {
    case D3D_OK:
        return "The operation succeeded.";
    // The missing object comes first because Render returns this code for a null device and
    // UploadAndDraw for a null buffer.
    case E_FAIL:
        return "An object that the operation needs is missing, or an unspecified error occurred.";
    case E_OUTOFMEMORY:
        return "There is not enough memory to complete the operation.";
    case E_INVALIDARG:
        return "An invalid argument was passed.";
    case E_NOTIMPL:
        return "The operation is not implemented.";
    case E_NOINTERFACE:
        return "The requested interface is not supported.";
    case E_POINTER:
        return "An invalid pointer was passed.";
    case D3DERR_INVALIDCALL:
        return "The method call is invalid: a parameter may have an invalid value.";
    case D3DERR_NOTAVAILABLE:
        // The two literals join into one sentence, so the space that ends the first must stay.
        return "The graphics device does not support the requested display mode, format or "
               "feature.";
    case D3DERR_OUTOFVIDEOMEMORY:
        return "The graphics device does not have enough display memory for the operation.";
    // A lost device must be waited for; the next code means that it can now be reset.
    case D3DERR_DEVICELOST:
        return "The graphics device has been lost and cannot be used at present.";
    case D3DERR_DEVICENOTRESET:
        return "The graphics device has been lost but can be reset.";
    case D3DERR_INVALIDDEVICE:
        return "The requested device type is not valid.";
    case D3DERR_DRIVERINTERNALERROR:
        return "The graphics driver reported an internal error.";
    case D3DERR_NOTFOUND:
        return "The requested item was not found.";
    case D3DERR_MOREDATA:
        return "There is more data available than the buffer can hold.";
    case D3DERR_WRONGTEXTUREFORMAT:
        return "The pixel format of the texture surface is not valid.";
    case D3DERR_UNSUPPORTEDCOLOROPERATION:
        return "The device does not support a specified colour blending operation.";
    case D3DERR_CONFLICTINGRENDERSTATE:
        return "The currently set render states cannot be used together.";
    // Positive success codes land here too: 1 passes SUCCEEDED yet gets this error text, so check
    // FAILED before asking for a description.
    default:
        return "An unknown graphics error occurred.";
    }
}

} // namespace d3d8
