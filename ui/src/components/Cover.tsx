// Artwork with the accent placeholder and a fallback letter when no picture is known.
export type CoverSize = 'sm' | 'md' | 'lg';

const fallbackLetter = (title: string | null | undefined) => title?.trim().charAt(0).toUpperCase() || '♪';

export function Cover({
  src,
  title,
  size = 'md',
  className = '',
}: {
  src?: string | null;
  title?: string | null;
  size?: CoverSize;
  className?: string;
}) {
  return (
    <div className={`cover cover-${size} ${className}`.trim()}>
      {src ? <img src={src} alt="" /> : <span className="cover-fallback">{fallbackLetter(title)}</span>}
    </div>
  );
}
