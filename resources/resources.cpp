// The resources are compiled into this library; the file only gives it a body.
namespace tbx {
int resourcesLinked()
{
    return 1;
}
} // namespace tbx
